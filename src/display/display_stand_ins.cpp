// Stand-ins until the accelerator's operations are written.
#include "app/options.h"
#include "display/display_mode.h"
#include "display/display_test.h"
#include "display/port_map.h"
#include "display/vram_blit.h"

namespace kinema {

PortMap portMap;
const PortMap BuiltInPortMap = {};
int16_t linesPerBand = 24;
uint8_t boardControlValue = 0;

uint16_t DetectAccelerator() {
  portMap.kind = BuiltInAccel;
  portMap.windowSegment = 0xB000;
  return BuiltInAccel;
}
uint16_t ProbeVideoMemory() { return 1; }
// Of the port map only the screen size is filled in; SelectWindow reads the width, so this must
// run before it.
void SetDisplayMode() {
  portMap.screenWidth = 640;
  portMap.screenHeight = playerOptions.displayMode == 1 ? 480 : 400;
}
void RestoreDisplay() {}
void SetHiddenDac(uint8_t) {}
uint16_t SelectWindow(int16_t x, int16_t y) {
  // Two bytes a pixel, cut to the offset inside a 16 KB window: x = 10, y = 20 at width 640 gives
  // 2 * 12810 = 25620, and the mask leaves 9236.
  return static_cast<uint16_t>((2 * (y * int32_t{portMap.screenWidth} + x)) & 0x3FFF);
}
void BlitCopy(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void BlitFill(int16_t, int16_t, int16_t, int16_t) {}
void ClearScreen() {}
void WaitBlitIdle() {}
uint16_t RunDisplayTest() { return 255; }

}  // namespace kinema
