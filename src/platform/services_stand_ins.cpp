// Stand-ins until the tick timer and the keyboard calls are written.
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/tick_timer.h"

namespace kinema {

uint16_t tickCount = 0;

void StartTickTimer(uint16_t) {}
void StopTickTimer() {}
void ResetKeyboard() { CallKeyboardBios(3); }
uint16_t KeyWaiting() { return CallKeyboardBios(1).bh != 0 ? 0 : 255; }
uint16_t ReadKey() {
  uint16_t scan = CallKeyboardBios(0).ax >> 8;
  WriteBiosByte(0, 0x0528, 0);
  return scan;
}

}  // namespace kinema
