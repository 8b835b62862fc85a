// The hidden display test: colour bars drawn through palette entries.
#include "dos/display/display_test.h"

#include "dos/display/display_mode.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "dos/display/vram_blit.h"
#include "platform/platform.h"

namespace kinema {

// Read down the three arrays: entry 0 is white, 1 yellow, 2 cyan, 3 green, 4 magenta, 5 red, 6
// blue, 7 black, 8 white and 9 black.
const int16_t BarRed[10] = {0x00FF, 0x00FF, 0x0000, 0x0000, 0x00FF, 0x00FF, 0x0000, 0x0000, 0x00FF, 0x0000};
const int16_t BarGreen[10] = {0x00FF, 0x00FF, 0x00FF, 0x00FF, 0x0000, 0x0000, 0x0000, 0x0000, 0x00FF, 0x0000};
const int16_t BarBlue[10] = {0x00FF, 0x0000, 0x00FF, 0x0000, 0x00FF, 0x0000, 0x00FF, 0x0000, 0x00FF, 0x0000};

// The three data writes must come in the order red, green, blue, after which the DAC has a whole
// entry; 0xFF >> 2 gives 63, full brightness.
void SetPaletteEntry(uint8_t index, int16_t red, int16_t green, int16_t blue) {
  OutPort(display.portMap.dacWriteIndexPort, index);
  OutPort(display.portMap.dacDataPort, static_cast<uint8_t>(red >> 2));
  OutPort(display.portMap.dacDataPort, static_cast<uint8_t>(green >> 2));
  OutPort(display.portMap.dacDataPort, static_cast<uint8_t>(blue >> 2));
}

namespace {

constexpr uint8_t kNoBuiltInId = 0xFF;
constexpr uint8_t kEscCharacter = 0x1B;
constexpr uint8_t kPaletteFlag = 0x80;  // high byte of a pixel that takes a palette colour

// The upper bars are 91 pixels wide, the lower ones 213.
constexpr int kUpperBarWidth = 91;
// Seven upper bars fill 7 x 91 = 637 pixels and three lower ones 3 x 213 = 639, so the last 3 or 1
// columns of 640 are not drawn.
constexpr int kLowerBarWidth = 213;
constexpr int16_t kLastUpperRow = 248;
constexpr int16_t kDividerRow = 249;
constexpr int16_t kLastRow = 399;

void HideCursor() { ConsolePrintf("\x1B[>5h"); }
void ShowCursor() { ConsolePrintf("\x1B[>5l"); }

// Writes `count` test pixels of palette entry `entry` from window offset
// `offset` on; returns the offset after them.
uint16_t WriteBar(uint16_t offset, uint8_t entry, int count) {
  uint8_t* window = GetVramWindow(display.portMap.windowSegment).bytes;
  for (int i = 0; i < count; ++i) {
    // Low byte first: entry 3 becomes the bytes 0x03 0x80, the pixel 0x8003.
    window[offset++] = entry;
    window[offset++] = kPaletteFlag;
  }
  return offset;
}

// Draws one screen row. SelectWindow is called once, so the whole row has to fit in the window
// from the returned offset on; lastEntry is included.
void DrawBars(int16_t row, uint8_t firstEntry, uint8_t lastEntry, int width) {
  uint16_t offset = SelectWindow(0, row);
  for (uint8_t entry = firstEntry; entry <= lastEntry; ++entry) {
    SetPaletteEntry(entry, BarRed[entry], BarGreen[entry], BarBlue[entry]);
    offset = WriteBar(offset, entry, width);
  }
}

}  // namespace

uint16_t RunDisplayTest() {
  const uint16_t found = DetectAccelerator();
  // chipId holds the byte read at the built-in chip's ports even when the search went on to an
  // add-on board, so 0xFF ends the test although a board was found.
  if (display.portMap.chipId == kNoBuiltInId || found == NoAccel) {
    ConsolePrintf("\x93\xE0\x91\xA0GA\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1.\n");  // 内蔵GAは存在しません.\n
    return 255;
  }
  HideCursor();
  ConsolePrintf("\x93\xE0\x91\xA0GA\x82\xF0\x94\xAD\x8C\xA9\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n");  // 内蔵GAを発見しました.\n
  ConsolePrintf("\x83\x60\x83\x62\x83\x76ID\x82\xCD 0x%x \x82\xC5\x82\xB7.\n\n",
                static_cast<unsigned>(display.portMap.chipId));  // チップIDは 0x%x です.\n\n
  ConsoleReadKey();
  // これより表示テストモードに移行します.\n
  ConsolePrintf(
      "\x82\xB1\x82\xEA\x82\xE6\x82\xE8\x95\x5C\x8E\xA6\x83\x65\x83\x58\x83\x67\x83\x82\x81\x5B\x83\x68\x82\xC9\x88"
      "\xDA\x8D\x73\x82\xB5\x82\xDC\x82\xB7.\n");
  // 危険な場合はESCで終了して下さい.\n
  ConsolePrintf(
      "\x8A\xEB\x8C\xAF\x82\xC8\x8F\xEA\x8D\x87\x82\xCD"
      "ESC\x82\xC5\x8F\x49\x97\xB9\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.\n");
  while (!ConsoleKeyWaiting()) Idle();
  // This key is asked for before SetDisplayMode, so leaving here needs no RestoreDisplay, just the
  // cursor back.
  if (ConsoleReadKey() == kEscCharacter) {
    ShowCursor();
    return 255;
  }

  SetDisplayMode();
  ClearScreen();
  for (int16_t row = 0; row <= kLastUpperRow; ++row) DrawBars(row, 0, 6, kUpperBarWidth);
  DrawBars(kDividerRow, 7, 7, 640);
  for (int16_t row = kDividerRow + 1; row <= kLastRow; ++row) DrawBars(row, 7, 9, kLowerBarWidth);

  ConsoleReadKey();
  RestoreDisplay();
  ShowCursor();
  return 0;
}

}  // namespace kinema
