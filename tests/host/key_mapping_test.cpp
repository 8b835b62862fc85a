// The window's keys: the PC-98 scan code of each host key, and the host's
// own keys, which never reach the machine.
#include <gtest/gtest.h>

#include "host/key_mapping.h"

namespace kinema::host {
namespace {

TEST(KeyMapping, HostKeysGiveThePc98ScanCodes) {
  struct Case {
    SDL_Scancode key;
    uint8_t scan;
  };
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
    EXPECT_EQ(Pc98ScanCodeOfKey(c.key, KMOD_NONE), c.scan);
    EXPECT_EQ(Pc98ScanCodeOfKey(c.key, KMOD_LSHIFT), c.scan);
    EXPECT_EQ(HostActionOfKey(c.key, KMOD_NONE), HostAction::None);
  }
}

TEST(KeyMapping, TheHostsKeysNeverReachTheMachine) {
  EXPECT_EQ(HostActionOfKey(SDL_SCANCODE_F11, KMOD_NONE), HostAction::ToggleFullScreen);
  EXPECT_EQ(HostActionOfKey(SDL_SCANCODE_RETURN, KMOD_LALT), HostAction::ToggleFullScreen);
  EXPECT_EQ(HostActionOfKey(SDL_SCANCODE_F12, KMOD_NONE), HostAction::Screenshot);
  EXPECT_EQ(Pc98ScanCodeOfKey(SDL_SCANCODE_F11, KMOD_NONE), std::nullopt);
  EXPECT_EQ(Pc98ScanCodeOfKey(SDL_SCANCODE_F12, KMOD_NONE), std::nullopt);
  EXPECT_EQ(Pc98ScanCodeOfKey(SDL_SCANCODE_RETURN, KMOD_RALT), std::nullopt);
  EXPECT_EQ(HostActionOfKey(SDL_SCANCODE_O, KMOD_LALT), HostAction::CycleOverlay);
  EXPECT_EQ(Pc98ScanCodeOfKey(SDL_SCANCODE_O, KMOD_LALT), std::nullopt);
  EXPECT_EQ(HostActionOfKey(SDL_SCANCODE_O, KMOD_NONE), HostAction::None);  // O alone is the PC-98's
  EXPECT_EQ(Pc98ScanCodeOfKey(SDL_SCANCODE_UNKNOWN, KMOD_NONE), std::nullopt);
}

}  // namespace
}  // namespace kinema::host
