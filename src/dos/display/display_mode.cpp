// The accelerator's 16-bit mode, register by register, and the way back to
// the PC-98's own screen.
#include "dos/display/display_mode.h"

#include "dos/options/options.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "dos/display/vram_blit.h"
#include "platform/platform.h"

namespace kinema {

// SR00 twice: synchronous reset, then run. SR0F is the memory control that the
// video memory probe adjusts on the boards.
const RegisterPair SequencerTable[] = {
    {0x00, 0x02}, {0x00, 0x03}, {0x01, 0x01}, {0x02, 0xFF}, {0x03, 0x00}, {0x04, 0x0E}, {0x05, 0x0F},
    {0x06, 0x12}, {0x07, 0x07}, {0x08, 0x00}, {0x09, 0x6C}, {0x0A, 0x59}, {0x0B, 0x4A}, {0x0C, 0x5B},
    {0x0D, 0x42}, {0x0E, 0x54}, {0x0F, 0xBD}, {0x10, 0x00}, {0x11, 0x00}, {0x12, 0x00}, {0x13, 0x3F},
    {0x14, 0x00}, {0x15, 0x00}, {0x16, 0x21}, {0x17, 0x39}, {0x18, 0x02}, {0x19, 0x01}, {0x1A, 0x00},
    {0x1B, 0x2B}, {0x1C, 0x2F}, {0x1D, 0x1F}, {0x1E, 0x3B}, {0x1F, 0x1F}, {kTableEnd, 0},
};

// CR13 = 0xA0 with CR1B bit 4 clear gives the 1,280-byte line pitch.
const RegisterPair Crtc400Table[] = {
    {0x00, 0x65}, {0x01, 0x4F}, {0x02, 0x50}, {0x03, 0x8A}, {0x04, 0x58}, {0x05, 0xC0}, {0x06, 0xB6},
    {0x07, 0x1F}, {0x08, 0x00}, {0x09, 0x40}, {0x0A, 0x00}, {0x0B, 0x00}, {0x0C, 0x00}, {0x0D, 0x00},
    {0x0E, 0x00}, {0x0F, 0x00}, {0x10, 0x96}, {0x11, 0x0E}, {0x12, 0x8F}, {0x13, 0xA0}, {0x14, 0x00},
    {0x15, 0x90}, {0x16, 0xB8}, {0x17, 0xE3}, {0x18, 0xFF}, {0x19, 0x00}, {0x1A, 0x50}, {0x1B, 0x22},
    {kTableEnd, 0},
};

// The last shown line is CR12 plus 0x100 from CR07 bit 1: 0xDF + 0x100 = 479, so 480 lines;
// Crtc400Table gives 0x8F + 0x100 = 399 the same way. CR11 = 0x8C has bit 7 set, which
// write-protects CR00 to CR07, so it must stay behind those entries.
const RegisterPair Crtc480Table[] = {
    {0x00, 0x5F}, {0x01, 0x4F}, {0x02, 0x50}, {0x03, 0x82}, {0x04, 0x54}, {0x05, 0x9F}, {0x06, 0x0B},
    {0x07, 0x3E}, {0x08, 0x00}, {0x09, 0x40}, {0x0A, 0x00}, {0x0B, 0x00}, {0x0C, 0x00}, {0x0D, 0x00},
    {0x0E, 0x00}, {0x0F, 0x00}, {0x10, 0xEA}, {0x11, 0x8C}, {0x12, 0xDF}, {0x13, 0xA0}, {0x14, 0x00},
    {0x15, 0xE7}, {0x16, 0x04}, {0x17, 0xE3}, {0x18, 0xFF}, {0x19, 0x00}, {0x1A, 0x00}, {0x1B, 0x22},
    {kTableEnd, 0},
};

// GRB = 0x25: two windows, GR9 and GRA, in 16 KB steps.
const RegisterPair GraphicsTable[] = {
    {0x00, 0x00}, {0x01, 0x00}, {0x02, 0x00}, {0x03, 0x00}, {0x04, 0x00}, {0x05, 0x00}, {0x06, 0x05}, {0x07, 0x0F},
    {0x08, 0xFF}, {0x09, 0x7F}, {0x0A, 0x80}, {0x0B, 0x25}, {0x0C, 0xFF}, {0x0D, 0x00}, {0x0E, 0x00}, {0x0F, 0x00},
    {0x10, 0xFF}, {0x11, 0x00}, {0x12, 0xFF}, {0x13, 0xFF}, {0x14, 0x00}, {0x15, 0x00}, {kTableEnd, 0},
};

// AR10 = 0x41: graphics mode with 8-bit palette path.
const RegisterPair AttributeTable[] = {
    {0x10, 0x41}, {0x11, 0x00}, {0x12, 0x0F}, {0x13, 0x00}, {0x14, 0x00}, {kTableEnd, 0},
};

namespace {

constexpr uint16_t kModeFlipFlop1 = 0x68;
constexpr uint16_t kModeFlipFlop2 = 0x6A;
constexpr uint16_t kGaIndexPort = 0x0FAA;
constexpr uint16_t kGaDataPort = 0x0FAB;
constexpr uint8_t kHiddenDac555Mixed = 0xF0;
constexpr uint8_t kPaletteAddressSource = 0x20;  // attribute index bit: screen output on

// Sends the pairs in table order and stops at kTableEnd without writing it; the order counts, as
// SequencerTable has to reset before it runs.
void WriteTable(const RegisterPair* table, uint16_t indexPort, uint16_t dataPort) {
  for (; table->index != kTableEnd; ++table) {
    OutPort(indexPort, table->index);
    OutPort(dataPort, table->value);
  }
}

void WriteIndexed(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint8_t value) {
  OutPort(indexPort, index);
  OutPort(dataPort, value);
}

void EnableBoardVideo() {
  OutPort(display.portMap.boardSetupPort, 0x18);
  OutPort(display.portMap.videoEnablePort, 0x01);
  OutPort(display.portMap.boardSetupPort, 0x08);
}

void EnableBuiltInVideo() {
  OutPort(display.portMap.builtInSetupPort, 0x00);
  OutPort(display.portMap.videoEnablePort, 0x01);
  OutPort(display.portMap.builtInSetupPort, 0x20);
}

}  // namespace

// Four reads of the mask port in a row make the next write to it reach the hidden DAC register
// instead of the pixel mask. Another port access among them would break the count.
void SetHiddenDac(uint8_t value) {
  InPort(display.portMap.inputStatusPort);
  for (int i = 0; i < 4; ++i) InPort(display.portMap.dacMaskPort);
  OutPort(display.portMap.dacMaskPort, value);
}

// Needs DetectAccelerator to have filled the port map. Opens the adapter, loads the tables, then,
// for an add-on board, sizes the memory and switches the output on; RestoreDisplay hands the
// screen back.
void SetDisplayMode() {
  const uint8_t kind = display.portMap.kind;
  // With no accelerator known the port fields are 0 or a rejected candidate's:
  // nothing may be programmed through them.
  if (kind == 0) return;
  const bool builtIn = kind == BuiltInAccel;
  if (kind == EchoBoard) display.boardControlValue = 0xB2;
  // Output goes on with this value + 1 (0xFA gives 0xFB) and off with the value itself. 0xFA also
  // selects the attribute reload at the end.
  if (kind == EchoBoardId98 || kind == IdBoard || kind == LowPortBoard) display.boardControlValue = 0xFA;

  if (builtIn) {
    OutPort(kModeFlipFlop1, 0x0E);
    // 0x8F goes out between 0x07 and 0x06; RestoreDisplay sends 0x8E between the same two, so a
    // change to one sequence needs the matching change in the other.
    OutPort(kModeFlipFlop2, 0x07);
    OutPort(kModeFlipFlop2, 0x8F);
    OutPort(kModeFlipFlop2, 0x06);
    OutPort(kGaIndexPort, 0x01);
    OutPort(kGaDataPort, 0x10);
    OutPort(kGaIndexPort, 0x03);
    OutPort(kGaDataPort, 0x03);
    EnableBuiltInVideo();
  } else {
    // DetectAccelerator does not set the segment for add-on boards, and ProbeVideoMemory reads and
    // writes through it, so it must be set before that call.
    display.portMap.windowSegment = 0xE000;
    OutPort(kModeFlipFlop2, 0x00);
    EnableBoardVideo();
  }

  OutPort(display.portMap.miscOutPort, 0xEF);
  OutPort(display.portMap.inputStatusPort, 0x00);  // feature control
  // Crtc480Table leaves the protect bit set, so without this a second mode change would keep the
  // old CR00 to CR07.
  WriteIndexed(display.portMap.crtcIndexPort, display.portMap.crtcDataPort, 0x11, 0x00);  // unprotect CR00 to CR07
  SetHiddenDac(kHiddenDac555Mixed);
  WriteTable(SequencerTable, display.portMap.seqIndexPort, display.portMap.seqDataPort);

  const RegisterPair* crtcTable = Crtc400Table;
  display.portMap.screenWidth = 640;
  if (playerOptions.displayMode == 1) {
    // Video clock 3, which misc output 0xEF selects: numerator, denominator.
    WriteIndexed(display.portMap.seqIndexPort, display.portMap.seqDataPort, 0x0E, 0x66);
    WriteIndexed(display.portMap.seqIndexPort, display.portMap.seqDataPort, 0x1E, 0x3B);
    display.portMap.screenHeight = 480;
    crtcTable = Crtc480Table;
  } else {
    display.portMap.screenHeight = 400;
  }
  WriteTable(crtcTable, display.portMap.crtcIndexPort, display.portMap.crtcDataPort);
  WriteTable(GraphicsTable, display.portMap.gcIndexPort, display.portMap.gcDataPort);

  InPort(display.portMap.inputStatusPort);  // attribute flip-flop to index
  // Index and value share one port, and the flip-flop tells them apart, so an input status read
  // inside this loop would turn the next value into an index.
  for (const RegisterPair* pair = AttributeTable; pair->index != kTableEnd; ++pair) {
    OutPort(display.portMap.attrPort, pair->index);
    OutPort(display.portMap.attrPort, pair->value);
  }
  OutPort(display.portMap.attrPort, kPaletteAddressSource);

  SetHiddenDac(kHiddenDac555Mixed);
  OutPort(display.portMap.dacMaskPort, 0xFF);

  if (builtIn) {
    WriteIndexed(display.portMap.gcIndexPort, display.portMap.gcDataPort, 0x0B, 0x24);  // one 64 KB window, 16 KB steps
    EnableBuiltInVideo();
  } else {
    EnableBoardVideo();
  }
  // On boards with the 0x40E0 port layout videoEnablePort and miscOutPort are the same port, so
  // EnableBoardVideo has just replaced 0xEF with 0x01; this puts the clock and memory access bits
  // back.
  OutPort(display.portMap.miscOutPort, 0xEF);

  if (builtIn) return;
  // Writes test bytes at the window start, replaces SR0F with the value for the size found, and
  // leaves GR9 at 0x40 or 0x80, so a window has to be selected again before drawing.
  ProbeVideoMemory();
  OutPort(display.portMap.boardControlPort, static_cast<uint8_t>(display.boardControlValue + 1));
  if (display.boardControlValue == 0xFA) {
    // CR24 bit 7 tells the flip-flop's state without changing it, which an input status read would
    // do.
    OutPort(display.portMap.crtcIndexPort, 0x24);
    if ((InPort(display.portMap.crtcDataPort) & 0x80) != 0) {
      // The attribute flip-flop expects data: complete the pending pair.
      OutPort(display.portMap.attrPort, InPort(display.portMap.attrReadPort));
    }
    static constexpr uint8_t kAttributesAgain[] = {0x10, 0x41, 0x11, 0x00, 0x12, 0x0F, 0x13, 0x00, 0x14, 0x00, 0x20};
    for (uint8_t byte : kAttributesAgain) OutPort(display.portMap.attrPort, byte);
  }
}

void RestoreDisplay() {
  if (display.portMap.kind == 0) return;  // nothing was set up
  // Done first, while the accelerator's memory can still be reached: for the add-on boards the
  // misc output write below takes that access away.
  ClearScreen();
  switch (display.portMap.kind) {
    case BuiltInAccel:
      OutPort(kGaIndexPort, 0x03);
      OutPort(kGaDataPort, 0x00);
      OutPort(kGaIndexPort, 0x01);
      OutPort(kGaDataPort, 0xA0);
      OutPort(kModeFlipFlop2, 0x07);
      OutPort(kModeFlipFlop2, 0x8E);
      OutPort(kModeFlipFlop2, 0x06);
      OutPort(kModeFlipFlop1, 0x0E);
      OutPort(kModeFlipFlop1, 0x0F);
      break;
    case LowPortBoard:
      OutPort(static_cast<uint16_t>(display.portMap.boardControlPort + 1), display.boardControlValue);
      break;
    default:
      OutPort(display.portMap.boardControlPort, display.boardControlValue);
      break;
  }
  if (display.portMap.kind != BuiltInAccel) {
    // Clears bit 1, the processor's access to video memory, and keeps the rest: 0xEF becomes 0xED.
    OutPort(display.portMap.miscOutPort, InPort(display.portMap.miscReadPort) & static_cast<uint8_t>(~0x02));
    OutPort(kModeFlipFlop2, 0x01);
  }
}

}  // namespace kinema
