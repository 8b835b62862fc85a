// The keyboard BIOS calls (software interrupt 18h) of the playback loop.
#include "dos/system/keyboard.h"

#include "platform/platform.h"

namespace kinema {

namespace {
constexpr uint8_t kReadKey = 0;
constexpr uint8_t kSenseKey = 1;
constexpr uint8_t kInitialise = 3;
constexpr uint16_t kKeysWaitingOffset = 0x0528;  // the BIOS's count of buffered keys
}  // namespace

void ResetKeyboard() { CallKeyboardBios(kInitialise); }

uint16_t KeyWaiting() { return CallKeyboardBios(kSenseKey).bh != 0 ? 0 : 255; }

uint16_t ReadKey() {
  uint16_t scanCode = CallKeyboardBios(kReadKey).ax >> 8;
  WriteBiosByte(0, kKeysWaitingOffset, 0);  // keys typed ahead are dropped
  return scanCode;
}

}  // namespace kinema
