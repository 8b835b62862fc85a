// The window's and the page's keys: the PC-98 scan code of each host key, and
// the host's own keys, which never reach the machine. SDL's scancodes and the
// browser's key names reach the one table as the same USB HID usages.
#include <gtest/gtest.h>

#include <SDL.h>

#include "host/key_mapping.h"
#include "host/window_input.h"

namespace kinema::host {
namespace {

// Host keys from SDL and from the browser are brought to one number, the USB HID usage, and the
// tests check what the mapping makes of it: a PC-98 scan code, an action of the host, or neither.
// SDL numbers its scancodes by those usages, so a cast is enough here. Modifiers take the same way
// through KeyModifiersOf, and each lookup gets the usage together with them.
uint16_t Usage(SDL_Scancode key) { return static_cast<uint16_t>(key); }

TEST(KeyMapping, HostKeysGiveThePc98ScanCodes) {
  struct Case {
    SDL_Scancode key;
    uint8_t scan;
  };
  // Several host keys may share one scan code: keypad 7 and the 7 of the main row both give 0x42,
  // and minus and equals give 0x4F and 0x50 like the keypad's comma and period.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x00}, {SDL_SCANCODE_RETURN, 0x1C},  {SDL_SCANCODE_SPACE, 0x34},
      {SDL_SCANCODE_UP, 0x3A},     {SDL_SCANCODE_LEFT, 0x3B},    {SDL_SCANCODE_RIGHT, 0x3C},
      {SDL_SCANCODE_DOWN, 0x3D},   {SDL_SCANCODE_PAGEUP, 0x36},  {SDL_SCANCODE_PAGEDOWN, 0x37},
      {SDL_SCANCODE_KP_7, 0x42},   {SDL_SCANCODE_KP_8, 0x43},    {SDL_SCANCODE_KP_9, 0x44},
      {SDL_SCANCODE_KP_4, 0x46},   {SDL_SCANCODE_KP_5, 0x47},    {SDL_SCANCODE_KP_6, 0x48},
      {SDL_SCANCODE_KP_1, 0x4A},   {SDL_SCANCODE_KP_2, 0x4B},    {SDL_SCANCODE_KP_3, 0x4C},
      {SDL_SCANCODE_KP_0, 0x4E},   {SDL_SCANCODE_KP_COMMA, 0x4F}, {SDL_SCANCODE_KP_PERIOD, 0x50},
      // the main row stands in for the keypad
      {SDL_SCANCODE_7, 0x42},      {SDL_SCANCODE_8, 0x43},       {SDL_SCANCODE_9, 0x44},
      {SDL_SCANCODE_4, 0x46},      {SDL_SCANCODE_5, 0x47},       {SDL_SCANCODE_6, 0x48},
      {SDL_SCANCODE_1, 0x4A},      {SDL_SCANCODE_2, 0x4B},       {SDL_SCANCODE_3, 0x4C},
      {SDL_SCANCODE_0, 0x4E},      {SDL_SCANCODE_MINUS, 0x4F},   {SDL_SCANCODE_EQUALS, 0x50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(Pc98ScanCodeOfKey(Usage(c.key), KeyModifiersOf(KMOD_NONE)), c.scan);
    // Shift must not change the scan code, as the mapping names the key and not the character it
    // types.
    EXPECT_EQ(Pc98ScanCodeOfKey(Usage(c.key), KeyModifiersOf(KMOD_LSHIFT)), c.scan);
    // A key that goes to the machine must not set off an action of the host as well.
    EXPECT_EQ(HostActionOfKey(Usage(c.key), KeyModifiersOf(KMOD_NONE)), HostAction::None);
  }
}

TEST(KeyMapping, TheHostsKeysNeverReachTheMachine) {
  const uint16_t none = KeyModifiersOf(KMOD_NONE);
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_F11), none), HostAction::ToggleFullScreen);
  // Return belongs to both sides: alone it is scan code 0x1C, with Alt it switches full screen and
  // must give no scan code. Left and right Alt count alike, so the checks here use now one, now
  // the other.
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_RETURN), KeyModifiersOf(KMOD_LALT)), HostAction::ToggleFullScreen);
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_F12), none), HostAction::Screenshot);
  // The absence of a key has to be nullopt and not 0, because 0x00 is the scan code of Escape.
  EXPECT_EQ(Pc98ScanCodeOfKey(Usage(SDL_SCANCODE_F11), none), std::nullopt);
  EXPECT_EQ(Pc98ScanCodeOfKey(Usage(SDL_SCANCODE_F12), none), std::nullopt);
  EXPECT_EQ(Pc98ScanCodeOfKey(Usage(SDL_SCANCODE_RETURN), KeyModifiersOf(KMOD_RALT)), std::nullopt);
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_O), KeyModifiersOf(KMOD_LALT)), HostAction::CycleOverlay);
  EXPECT_EQ(Pc98ScanCodeOfKey(Usage(SDL_SCANCODE_O), KeyModifiersOf(KMOD_LALT)), std::nullopt);
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_O), none), HostAction::None);  // O alone is the PC-98's
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_RIGHT), KeyModifiersOf(KMOD_LALT)), HostAction::NextFilm);
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_LEFT), KeyModifiersOf(KMOD_RALT)), HostAction::PreviousFilm);
  EXPECT_EQ(Pc98ScanCodeOfKey(Usage(SDL_SCANCODE_RIGHT), KeyModifiersOf(KMOD_LALT)), std::nullopt);
  // Without Alt the arrow stays the machine's key, 0x3B in the table above, so the film does not
  // change.
  EXPECT_EQ(HostActionOfKey(Usage(SDL_SCANCODE_LEFT), none), HostAction::None);
  EXPECT_EQ(Pc98ScanCodeOfKey(Usage(SDL_SCANCODE_LGUI), KeyModifiersOf(KMOD_LGUI)), std::nullopt);
  // SDL_SCANCODE_UNKNOWN is 0, the same number KeyUsageOfCode gives for a name it does not know,
  // so an unknown browser key also ends without a scan code.
  EXPECT_EQ(Pc98ScanCodeOfKey(Usage(SDL_SCANCODE_UNKNOWN), none), std::nullopt);
}

TEST(KeyMapping, TheBrowsersKeyNamesAreTheSameKeys) {
  struct Case {
    const char* code;
    SDL_Scancode key;
  };
  const Case cases[] = {
      {"Escape", SDL_SCANCODE_ESCAPE},     {"Enter", SDL_SCANCODE_RETURN},       {"Space", SDL_SCANCODE_SPACE},
      {"ArrowUp", SDL_SCANCODE_UP},        {"ArrowDown", SDL_SCANCODE_DOWN},     {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"PageUp", SDL_SCANCODE_PAGEUP},     {"PageDown", SDL_SCANCODE_PAGEDOWN},  {"Numpad8", SDL_SCANCODE_KP_8},
      {"Numpad0", SDL_SCANCODE_KP_0},      {"NumpadComma", SDL_SCANCODE_KP_COMMA}, {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
      {"NumpadEqual", SDL_SCANCODE_KP_EQUALS}, {"NumpadEnter", SDL_SCANCODE_KP_ENTER}, {"Digit0", SDL_SCANCODE_0},
      {"KeyA", SDL_SCANCODE_A},            {"KeyO", SDL_SCANCODE_O},             {"KeyM", SDL_SCANCODE_M},
      {"F1", SDL_SCANCODE_F1},             {"F11", SDL_SCANCODE_F11},            {"F12", SDL_SCANCODE_F12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Equal usages are all that is needed here: from this number on, the browser's keys take the
    // same lookups as SDL's.
    EXPECT_EQ(KeyUsageOfCode(c.code), Usage(c.key));
  }
  // A name outside the table and an empty one both give usage 0, which stands for no key.
  EXPECT_EQ(KeyUsageOfCode("MediaPlayPause"), 0);
  EXPECT_EQ(KeyUsageOfCode(""), 0);
}

}  // namespace
}  // namespace kinema::host
