#include "host/key_mapping.h"

namespace kinema::host {

namespace {

constexpr uint8_t kNoScanCode = 0xFF;

struct KeyPair {
  uint16_t usage;  // USB HID usage, keyboard page
  const char* code;  // KeyboardEvent.code
  uint8_t pc98;
};

constexpr uint16_t kUsageReturn = 0x28, kUsageKeypadEnter = 0x58, kUsageO = 0x12, kUsageF11 = 0x44,
                   kUsageF12 = 0x45, kUsageRight = 0x4F, kUsageLeft = 0x50;

// The PC-98 keyboard's scan codes. The digits of the main row, and the two
// keys after them, give the numeric keypad's codes, because the player's grid,
// seek and A-B keys live on the keypad and many host keyboards have none.
constexpr KeyPair kKeys[] = {
    {0x29, "Escape", 0x00},         {0x28, "Enter", 0x1C},          {0x58, "NumpadEnter", 0x1C},
    {0x2C, "Space", 0x34},          {0x2A, "Backspace", 0x0E},      {0x2B, "Tab", 0x0F},
    {0x52, "ArrowUp", 0x3A},        {0x50, "ArrowLeft", 0x3B},      {0x4F, "ArrowRight", 0x3C},
    {0x51, "ArrowDown", 0x3D},      {0x4B, "PageUp", 0x36},         {0x4E, "PageDown", 0x37},
    {0x49, "Insert", 0x38},         {0x4C, "Delete", 0x39},         {0x4A, "Home", 0x3E},
    {0x4D, "End", 0x3F},  // HELP
    // numeric keypad
    {0x56, "NumpadSubtract", 0x40}, {0x54, "NumpadDivide", 0x41},   {0x5F, "Numpad7", 0x42},
    {0x60, "Numpad8", 0x43},        {0x61, "Numpad9", 0x44},        {0x55, "NumpadMultiply", 0x45},
    {0x5C, "Numpad4", 0x46},        {0x5D, "Numpad5", 0x47},        {0x5E, "Numpad6", 0x48},
    {0x57, "NumpadAdd", 0x49},      {0x59, "Numpad1", 0x4A},        {0x5A, "Numpad2", 0x4B},
    {0x5B, "Numpad3", 0x4C},        {0x67, "NumpadEqual", 0x4D},    {0x62, "Numpad0", 0x4E},
    {0x85, "NumpadComma", 0x4F},    {0x63, "NumpadDecimal", 0x50},
    // main-row digits as the keypad's
    {0x1E, "Digit1", 0x4A},         {0x1F, "Digit2", 0x4B},         {0x20, "Digit3", 0x4C},
    {0x21, "Digit4", 0x46},         {0x22, "Digit5", 0x47},         {0x23, "Digit6", 0x48},
    {0x24, "Digit7", 0x42},         {0x25, "Digit8", 0x43},         {0x26, "Digit9", 0x44},
    {0x27, "Digit0", 0x4E},
    // the two keys right of 0: the keypad's comma and full stop, the B point
    // and A-B repeat, which keyboards without a keypad lack
    {0x2D, "Minus", 0x4F},          {0x2E, "Equal", 0x50},
    // letters, where the PC-98 keyboard has them
    {0x14, "KeyQ", 0x10},           {0x1A, "KeyW", 0x11},           {0x08, "KeyE", 0x12},
    {0x15, "KeyR", 0x13},           {0x17, "KeyT", 0x14},           {0x1C, "KeyY", 0x15},
    {0x18, "KeyU", 0x16},           {0x0C, "KeyI", 0x17},           {0x12, "KeyO", 0x18},
    {0x13, "KeyP", 0x19},           {0x04, "KeyA", 0x1D},           {0x16, "KeyS", 0x1E},
    {0x07, "KeyD", 0x1F},           {0x09, "KeyF", 0x20},           {0x0A, "KeyG", 0x21},
    {0x0B, "KeyH", 0x22},           {0x0D, "KeyJ", 0x23},           {0x0E, "KeyK", 0x24},
    {0x0F, "KeyL", 0x25},           {0x1D, "KeyZ", 0x29},           {0x1B, "KeyX", 0x2A},
    {0x06, "KeyC", 0x2B},           {0x19, "KeyV", 0x2C},           {0x05, "KeyB", 0x2D},
    {0x11, "KeyN", 0x2E},           {0x10, "KeyM", 0x2F},
    // f·1 to f·10; F11 and F12 belong to the host
    {0x3A, "F1", 0x62},             {0x3B, "F2", 0x63},             {0x3C, "F3", 0x64},
    {0x3D, "F4", 0x65},             {0x3E, "F5", 0x66},             {0x3F, "F6", 0x67},
    {0x40, "F7", 0x68},             {0x41, "F8", 0x69},             {0x42, "F9", 0x6A},
    {0x43, "F10", 0x6B},            {kUsageF11, "F11", kNoScanCode}, {kUsageF12, "F12", kNoScanCode},
};

}  // namespace

HostAction HostActionOfKey(uint16_t usage, uint16_t modifiers) {
  bool alt = (modifiers & kAltHeld) != 0;
  if (usage == kUsageF11 || (alt && (usage == kUsageReturn || usage == kUsageKeypadEnter))) {
    return HostAction::ToggleFullScreen;
  }
  if (usage == kUsageF12) return HostAction::Screenshot;
  if (alt && usage == kUsageO) return HostAction::CycleOverlay;
  if (alt && usage == kUsageRight) return HostAction::NextFilm;
  if (alt && usage == kUsageLeft) return HostAction::PreviousFilm;
  return HostAction::None;
}

std::optional<uint8_t> Pc98ScanCodeOfKey(uint16_t usage, uint16_t modifiers) {
  if (HostActionOfKey(usage, modifiers) != HostAction::None) return std::nullopt;
  // Alt and the GUI key combine with keys for the desktop, not for the player.
  if ((modifiers & (kAltHeld | kGuiHeld)) != 0) return std::nullopt;
  for (const KeyPair& pair : kKeys) {
    if (pair.usage == usage && pair.pc98 != kNoScanCode) return pair.pc98;
  }
  return std::nullopt;
}

uint16_t KeyUsageOfCode(std::string_view code) {
  for (const KeyPair& pair : kKeys) {
    if (code == pair.code) return pair.usage;
  }
  return 0;
}

}  // namespace kinema::host
