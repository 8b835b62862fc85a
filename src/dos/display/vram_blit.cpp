// The banked window onto video memory and the BitBlt engine.
#include "dos/display/vram_blit.h"

#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "platform/platform.h"

namespace kinema {

namespace {

// Drives the graphics controller through one index/data port pair taken from display.portMap, so
// each register access replaces the index chosen before it. Pixel positions become byte addresses
// at two bytes a pixel, with screenWidth as the row length. A blit waits for the engine, loads its
// registers and sets the start bit last.
constexpr uint8_t kBlitStatus = 0x31;
constexpr uint8_t kBlitBusy = 0x01;
constexpr uint8_t kBlitStart = 0x02;
constexpr uint8_t kBlitMode16Bit = 0x10;
constexpr uint8_t kRopSource = 0x0D;
constexpr uint8_t kRopBlack = 0x00;

void WriteGraphics(uint8_t index, uint8_t value) {
  OutPort(display.portMap.gcIndexPort, index);
  OutPort(display.portMap.gcDataPort, value);
}

// Low byte first, over three consecutive registers; the 0x3F mask keeps 22 bits, so addresses must
// stay below 4 MB.
void WriteAddress(uint8_t lowIndex, int32_t address) {
  WriteGraphics(lowIndex, static_cast<uint8_t>(address & 0xFF));
  WriteGraphics(static_cast<uint8_t>(lowIndex + 1), static_cast<uint8_t>((address >> 8) & 0xFF));
  WriteGraphics(static_cast<uint8_t>(lowIndex + 2), static_cast<uint8_t>((address >> 16) & 0x3F));
}

void WriteWord(uint8_t lowIndex, int32_t value) {
  WriteGraphics(lowIndex, static_cast<uint8_t>(value & 0xFF));
  WriteGraphics(static_cast<uint8_t>(lowIndex + 1), static_cast<uint8_t>((value >> 8) & 0xFF));
}

int32_t ScreenAddress(int16_t x, int16_t y) { return 2 * (int32_t{y} * display.portMap.screenWidth + x); }

// Sizes go out less one: 320 x 200 pixels gives 639 and 199. A zero would wrap to 0xFFFF.
void WriteSize(int16_t width, int16_t height) {
  WriteWord(0x20, 2 * int32_t{width} - 1);
  WriteWord(0x22, int32_t{height} - 1);
}

}  // namespace

// Maps two consecutive 16 KB blocks, so at least 16 KB follows the returned offset. At width 640,
// (0, 100) is byte 128000: block 7, offset 13312.
uint16_t SelectWindow(int16_t x, int16_t y) {
  const uint32_t address = static_cast<uint32_t>(ScreenAddress(x, y));
  const uint32_t block = address >> 14;
  WriteGraphics(0x09, static_cast<uint8_t>(block));
  WriteGraphics(0x0A, static_cast<uint8_t>(block + 1));
  return static_cast<uint16_t>(address & 0x3FFF);
}

void WaitBlitIdle() {
  // Selected once; the loop then only rereads the data port.
  OutPort(display.portMap.gcIndexPort, kBlitStatus);
  while ((InPort(display.portMap.gcDataPort) & kBlitBusy) != 0) {
  }
}

void BlitCopy(int16_t dstX, int16_t dstY, int16_t srcX, int16_t srcY, int16_t width, int16_t height) {
  WaitBlitIdle();
  WriteSize(width, height);
  const int32_t pitch = 2 * int32_t{display.portMap.screenWidth};
  WriteWord(0x24, pitch);
  WriteWord(0x26, pitch);
  WriteAddress(0x28, ScreenAddress(dstX, dstY));
  WriteAddress(0x2C, ScreenAddress(srcX, srcY));
  WriteGraphics(0x30, kBlitMode16Bit);
  WriteGraphics(0x32, kRopSource);
  WriteGraphics(0x33, 0x00);
  WriteGraphics(kBlitStatus, kBlitStart);
}

void BlitFill(int16_t x, int16_t y, int16_t width, int16_t height) {
  WaitBlitIdle();
  WriteSize(width, height);
  WriteWord(0x24, 2 * int32_t{display.portMap.screenWidth});
  WriteAddress(0x28, ScreenAddress(x, y));
  WriteGraphics(0x30, kBlitMode16Bit);
  WriteGraphics(0x32, kRopBlack);
  WriteGraphics(0x33, 0x00);
  WriteGraphics(kBlitStatus, kBlitStart);
  // Without this wait, the fill could still black out pixels the caller draws through the window
  // next.
  WaitBlitIdle();
}

void ClearScreen() {
  BlitFill(0, 0, static_cast<int16_t>(display.portMap.screenWidth), static_cast<int16_t>(display.portMap.screenHeight));
}

}  // namespace kinema
