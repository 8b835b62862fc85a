#include "host/key_mapping.h"

namespace kinema::host {

namespace {

struct KeyPair {
  SDL_Scancode host;
  uint8_t pc98;
};

// The PC-98 keyboard's scan codes. The digits of the main row, and the two
// keys after them, give the numeric keypad's codes, because the player's grid,
// seek and A-B keys live on the keypad and many host keyboards have none.
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x00},    {SDL_SCANCODE_RETURN, 0x1C},   {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_SPACE, 0x34},     {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_UP, 0x3A},        {SDL_SCANCODE_LEFT, 0x3B},     {SDL_SCANCODE_RIGHT, 0x3C},
    {SDL_SCANCODE_DOWN, 0x3D},      {SDL_SCANCODE_PAGEUP, 0x36},   {SDL_SCANCODE_PAGEDOWN, 0x37},
    {SDL_SCANCODE_INSERT, 0x38},    {SDL_SCANCODE_DELETE, 0x39},   {SDL_SCANCODE_HOME, 0x3E},
    {SDL_SCANCODE_END, 0x3F},  // HELP
    // numeric keypad
    {SDL_SCANCODE_KP_MINUS, 0x40},  {SDL_SCANCODE_KP_DIVIDE, 0x41}, {SDL_SCANCODE_KP_7, 0x42},
    {SDL_SCANCODE_KP_8, 0x43},      {SDL_SCANCODE_KP_9, 0x44},     {SDL_SCANCODE_KP_MULTIPLY, 0x45},
    {SDL_SCANCODE_KP_4, 0x46},      {SDL_SCANCODE_KP_5, 0x47},     {SDL_SCANCODE_KP_6, 0x48},
    {SDL_SCANCODE_KP_PLUS, 0x49},   {SDL_SCANCODE_KP_1, 0x4A},     {SDL_SCANCODE_KP_2, 0x4B},
    {SDL_SCANCODE_KP_3, 0x4C},      {SDL_SCANCODE_KP_EQUALS, 0x4D}, {SDL_SCANCODE_KP_0, 0x4E},
    {SDL_SCANCODE_KP_COMMA, 0x4F},  {SDL_SCANCODE_KP_PERIOD, 0x50},
    // main-row digits as the keypad's
    {SDL_SCANCODE_1, 0x4A},         {SDL_SCANCODE_2, 0x4B},        {SDL_SCANCODE_3, 0x4C},
    {SDL_SCANCODE_4, 0x46},         {SDL_SCANCODE_5, 0x47},        {SDL_SCANCODE_6, 0x48},
    {SDL_SCANCODE_7, 0x42},         {SDL_SCANCODE_8, 0x43},        {SDL_SCANCODE_9, 0x44},
    {SDL_SCANCODE_0, 0x4E},
    // the two keys right of 0: the keypad's comma and full stop, the B point
    // and A-B repeat, which keyboards without a keypad lack
    {SDL_SCANCODE_MINUS, 0x4F},     {SDL_SCANCODE_EQUALS, 0x50},
    // letters, where the PC-98 keyboard has them
    {SDL_SCANCODE_Q, 0x10},         {SDL_SCANCODE_W, 0x11},        {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},         {SDL_SCANCODE_T, 0x14},        {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},         {SDL_SCANCODE_I, 0x17},        {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},         {SDL_SCANCODE_A, 0x1D},        {SDL_SCANCODE_S, 0x1E},
    {SDL_SCANCODE_D, 0x1F},         {SDL_SCANCODE_F, 0x20},        {SDL_SCANCODE_G, 0x21},
    {SDL_SCANCODE_H, 0x22},         {SDL_SCANCODE_J, 0x23},        {SDL_SCANCODE_K, 0x24},
    {SDL_SCANCODE_L, 0x25},         {SDL_SCANCODE_Z, 0x29},        {SDL_SCANCODE_X, 0x2A},
    {SDL_SCANCODE_C, 0x2B},         {SDL_SCANCODE_V, 0x2C},        {SDL_SCANCODE_B, 0x2D},
    {SDL_SCANCODE_N, 0x2E},         {SDL_SCANCODE_M, 0x2F},
    // f·1 to f·10 (F11 and F12 belong to the host)
    {SDL_SCANCODE_F1, 0x62},        {SDL_SCANCODE_F2, 0x63},       {SDL_SCANCODE_F3, 0x64},
    {SDL_SCANCODE_F4, 0x65},        {SDL_SCANCODE_F5, 0x66},       {SDL_SCANCODE_F6, 0x67},
    {SDL_SCANCODE_F7, 0x68},        {SDL_SCANCODE_F8, 0x69},       {SDL_SCANCODE_F9, 0x6A},
    {SDL_SCANCODE_F10, 0x6B},
};

}  // namespace

HostAction HostActionOfKey(SDL_Scancode key, uint16_t modifiers) {
  bool alt = (modifiers & KMOD_ALT) != 0;
  if (key == SDL_SCANCODE_F11 || (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
    return HostAction::ToggleFullScreen;
  }
  if (key == SDL_SCANCODE_F12) return HostAction::Screenshot;
  if (alt && key == SDL_SCANCODE_O) return HostAction::CycleOverlay;
  return HostAction::None;
}

std::optional<uint8_t> Pc98ScanCodeOfKey(SDL_Scancode key, uint16_t modifiers) {
  if (HostActionOfKey(key, modifiers) != HostAction::None) return std::nullopt;
  // Alt and the GUI key combine with keys for the desktop, not for the player.
  if ((modifiers & (KMOD_ALT | KMOD_GUI)) != 0) return std::nullopt;
  for (const KeyPair& pair : kKeys) {
    if (pair.host == key) return pair.pc98;
  }
  return std::nullopt;
}

}  // namespace kinema::host
