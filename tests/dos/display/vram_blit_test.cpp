// The VRAM window and the BitBlt engine: register values as the ports see
// them, and what lands in video memory and on the screen.
#include <gtest/gtest.h>

#include "dos/options/options.h"
#include "dos/display/display_mode.h"
#include "dos/display/display_test.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "dos/display/vram_blit.h"
#include "machine/accelerator.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/port_script.h"
#include "support/test_host.h"

namespace kinema {
namespace {

using machine::AccelModel;
using machine::Machine;
using machine::MachineConfig;
using testing::PortScript;

// Built-in accelerator: graphics controller at 0x0CAE / 0x0CAF.
constexpr uint16_t kGcIndex = 0x0CAE;
constexpr uint16_t kGcData = 0x0CAF;

MachineConfig Config(AccelModel model = AccelModel::BuiltIn, uint8_t vram = 2) {
  MachineConfig config;
  config.accel = model;
  config.vramMegabytes = vram;
  return config;
}

// Detects the accelerator and sets the mode, with the trace started afterwards.
void StartMode(Machine& pc, std::string* trace, uint16_t mode) {
  // The display record is global and outlives each machine, so the port map is cleared before
  // detection fills it for this one. Detection has to come before the mode set, and the trace is
  // attached last so that a test compares only the port traffic of the call it is about.
  display.portMap = PortMap{};
  playerOptions.displayMode = mode;
  ASSERT_NE(DetectAccelerator(), NoAccel);
  SetDisplayMode();
  if (trace != nullptr) pc.trace().ToString(trace);
}

void Gr(PortScript& s, uint8_t index, uint8_t value) { s.Indexed(kGcIndex, kGcData, index, value); }

void PutPixel(int16_t x, int16_t y, uint16_t value) {
  // The window has to be placed before the write, because the returned offset is only meaningful
  // for the block just selected. A pixel is two bytes, low byte first.
  uint16_t offset = SelectWindow(x, y);
  uint8_t* window = GetVramWindow(display.portMap.windowSegment).bytes;
  window[offset] = static_cast<uint8_t>(value);
  window[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetPixel(int16_t x, int16_t y) {
  uint16_t offset = SelectWindow(x, y);
  const uint8_t* window = GetVramWindow(display.portMap.windowSegment).bytes;
  return static_cast<uint16_t>(window[offset] | window[offset + 1] << 8);
}

std::array<uint8_t, 3> ScreenRgb(const machine::ScreenImage& image, int x, int y) {
  const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST(SelectWindow, PutsTheBlockInGr9AndTheNextInGra) {
  struct Case {
    int16_t x, y;
    uint8_t gr9;
    uint16_t offset;
  };
  const Case cases[] = {{0, 0, 0x00, 0}, {0, 13, 0x01, 256}, {639, 479, 0x25, 8190}};
  Machine pc(Config(), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  std::string trace;
  StartMode(pc, &trace, 1);
  for (const Case& c : cases) {
    // Dropping the earlier traffic leaves just the two register writes of this one call to
    // compare.
    trace.clear();
    EXPECT_EQ(SelectWindow(c.x, c.y), c.offset);
    PortScript expected;
    Gr(expected, 0x09, c.gr9);
    Gr(expected, 0x0A, static_cast<uint8_t>(c.gr9 + 1));
    EXPECT_EQ(trace, expected.text) << c.x << "," << c.y;
  }
}

TEST(SelectWindow, ShowsVideoMemoryContiguouslyOnEveryKind) {
  // The built-in window is 64 KB from GR9's block; a board's is GR9's block
  // then GRA's, 32 KB in all.
  for (AccelModel model : {AccelModel::BuiltIn, AccelModel::Echo}) {
    Machine pc(Config(model), testing::PlainHost());
    machine::ScopedMachine attach(pc);
    StartMode(pc, nullptr, 0);
    const uint16_t offset = SelectWindow(100, 13);
    VramWindow window = GetVramWindow(display.portMap.windowSegment);
    ASSERT_EQ(window.size, model == AccelModel::BuiltIn ? 65536u : 32768u);
    // The samples run past the first 16 KB, so both blocks are covered, and stop inside the
    // window: at 47,104 of 65,536 bytes for the built-in kind and at 31,744 of 32,768 for a board.
    const uint32_t reach = 16384 + static_cast<uint32_t>(model == AccelModel::BuiltIn ? 24 : 12) * 1280;
    for (uint32_t i = offset; i < reach; i += 1000) window.bytes[i] = static_cast<uint8_t>(i / 1000 + 1);
    SelectWindow(0, 0);  // the writes are in video memory once the window moves
    // Rounds the pixel's address down to its 16 KB block: (100, 13) is at 16,840, so the block
    // starts at 16,384 and the offset in the window is 456.
    const uint32_t block = (2 * (13 * 640 + 100)) & ~0x3FFFu;
    for (uint32_t i = offset; i < reach; i += 1000) {
      EXPECT_EQ(pc.accelerator()->videoMemory().At(block + i), static_cast<uint8_t>(i / 1000 + 1)) << i;
    }
  }
}

TEST(BitBlt, ClearScreenProgramsTheWholeScreenAndWaitsForTheEnd) {
  for (uint16_t mode : {0, 1}) {
    Machine pc(Config(), testing::PlainHost());
    machine::ScopedMachine attach(pc);
    std::string trace;
    StartMode(pc, &trace, mode);
    ClearScreen();
    PortScript expected;
    // The engine's status is read before any register is set; here it is idle at once, so a single
    // read is expected.
    expected.Out(kGcIndex, 0x31).In(kGcData, 0x00);
    Gr(expected, 0x20, 0xFF), Gr(expected, 0x21, 0x04), Gr(expected, 0x22, mode == 1 ? 0xDF : 0x8F);
    Gr(expected, 0x23, 0x01), Gr(expected, 0x24, 0x00), Gr(expected, 0x25, 0x05);
    Gr(expected, 0x28, 0x00), Gr(expected, 0x29, 0x00), Gr(expected, 0x2A, 0x00);
    // The write to 0x31 comes last because it starts the blit, so everything else must be in place
    // by then.
    Gr(expected, 0x30, 0x10), Gr(expected, 0x32, 0x00), Gr(expected, 0x33, 0x00), Gr(expected, 0x31, 0x02);
    expected.Out(kGcIndex, 0x31);
    // Busy for 1 + bytes / 65536 status reads.
    const int busyReads = 1 + 1280 * (mode == 1 ? 480 : 400) / 65536;
    // 480 lines are 614,400 bytes, which gives 10 busy reads; 400 lines are 512,000 bytes, which
    // gives 8. One idle read then ends the wait.
    for (int i = 0; i < busyReads; ++i) expected.In(kGcData, 0x01);
    expected.In(kGcData, 0x00);
    EXPECT_EQ(trace, expected.text) << "mode " << mode;
  }
}

TEST(BitBlt, CopyProgramsSizePitchAndBothAddressesAndASecondCopyWaits) {
  Machine pc(Config(), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  std::string trace;
  StartMode(pc, &trace, 0);
  BlitCopy(0, 0, 256, 140, 128, 120);
  BlitCopy(0, 0, 256, 140, 128, 120);
  PortScript expected;
  auto copyRegisters = [&] {
    // 128 pixels are 256 bytes, programmed as 0xFF, and 120 lines as 0x77. Unlike the fill, a copy
    // also sets a source pitch (0x26, 0x27) and a source address (0x2C to 0x2E).
    Gr(expected, 0x20, 0xFF), Gr(expected, 0x21, 0x00), Gr(expected, 0x22, 0x77), Gr(expected, 0x23, 0x00);
    Gr(expected, 0x24, 0x00), Gr(expected, 0x25, 0x05), Gr(expected, 0x26, 0x00), Gr(expected, 0x27, 0x05);
    Gr(expected, 0x28, 0x00), Gr(expected, 0x29, 0x00), Gr(expected, 0x2A, 0x00);
    // The source (256, 140) is at 140 * 1,280 + 512 = 179,712, or 0x02BE00.
    Gr(expected, 0x2C, 0x00), Gr(expected, 0x2D, 0xBE), Gr(expected, 0x2E, 0x02);  // 179,712
    Gr(expected, 0x30, 0x10), Gr(expected, 0x32, 0x0D), Gr(expected, 0x33, 0x00), Gr(expected, 0x31, 0x02);
  };
  expected.Out(kGcIndex, 0x31).In(kGcData, 0x00);
  copyRegisters();
  // The copy returns without waiting for its own end, so the wait shows up at the start of the
  // next one. 30,720 bytes keep the engine busy for one status read.
  expected.Out(kGcIndex, 0x31).In(kGcData, 0x01).In(kGcData, 0x00);  // the first copy is still running
  copyRegisters();
  EXPECT_EQ(trace, expected.text);
}

TEST(BitBlt, CopySeesWindowWritesAndTheWindowSeesTheCopy) {
  Machine pc(Config(), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  StartMode(pc, nullptr, 0);
  ClearScreen();
  PutPixel(256, 140, 0x1234);
  PutPixel(383, 259, 0x7FFF);  // bottom right of the 128 x 120 source
  PutPixel(384, 140, 0x4321);  // just right of it: not copied
  BlitCopy(0, 0, 256, 140, 128, 120);
  EXPECT_EQ(GetPixel(0, 0), 0x1234);
  EXPECT_EQ(GetPixel(127, 119), 0x7FFF);
  // Pixel (384, 140) would land here if the copy were one pixel too wide; the cleared screen makes
  // 0 the expected value.
  EXPECT_EQ(GetPixel(128, 0), 0x0000);
  BlitFill(0, 0, 128, 120);
  EXPECT_EQ(GetPixel(0, 0), 0x0000);
  EXPECT_EQ(GetPixel(127, 119), 0x0000);
  // The fill clears the copy's destination only, so the source keeps its pixel.
  EXPECT_EQ(GetPixel(256, 140), 0x1234);
}

TEST(BitBlt, ARectangleThatLeavesVideoMemoryIsClipped) {
  Machine pc(Config(AccelModel::BuiltIn, 1), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  StartMode(pc, nullptr, 0);
  PutPixel(0, 0, 0x5555);
  PutPixel(0, 818, 0x6666);  // address 1,047,040: inside the last line before 1 MB
  // Lines 800 to 899 reach past 1 MB (819.2 lines); nothing may wrap to address 0.
  BlitFill(0, 800, 640, 100);
  // Read straight from video memory, not through the window. The 0x66 is gone, so the part of the
  // fill that lies inside memory was still carried out.
  EXPECT_EQ(pc.accelerator()->videoMemory().At(2 * 818 * 640), 0x00);
  EXPECT_EQ(GetPixel(0, 0), 0x5555);
  // A copy from beyond the end leaves its destination alone.
  BlitCopy(0, 0, 0, 900, 16, 4);
  WaitBlitIdle();
  EXPECT_EQ(GetPixel(0, 0), 0x5555);
}

TEST(Screen, BlackAt640x400UntilTheAcceleratorOwnsTheDisplay) {
  Machine pc(Config(), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  machine::ScreenImage screen = pc.Screen();
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 400);
  EXPECT_EQ(screen.rgb, std::vector<uint8_t>(640 * 400 * 3, 0));
  display.portMap = PortMap{};
  DetectAccelerator();
  EXPECT_EQ(pc.Screen().height, 400);  // detection alone hands nothing over
}

TEST(Screen, ShowsFiveFiveFivePixelsAndPaletteEntries) {
  for (uint16_t mode : {0, 1}) {
    Machine pc(Config(), testing::PlainHost());
    machine::ScopedMachine attach(pc);
    StartMode(pc, nullptr, mode);
    ClearScreen();
    PutPixel(0, 0, 0x7C00);                               // red 31
    PutPixel(1, 0, 0x03E0);                               // green 31
    PutPixel(2, 0, 0x001F);                               // blue 31
    PutPixel(3, 0, (1 << 10) | (16 << 5) | 30);           // 1, 16, 30
    PutPixel(639, mode == 1 ? 479 : 399, 0x8005);         // palette entry 5
    SetPaletteEntry(5, 0x00FF, 0x0080, 0x0010);           // DAC 0x3F, 0x20, 0x04
    // Taking the change flag also clears it, so a second call with nothing drawn in between
    // reports no change.
    EXPECT_TRUE(pc.TakeScreenChanged());
    EXPECT_FALSE(pc.TakeScreenChanged());
    machine::ScreenImage screen = pc.Screen();
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, mode == 1 ? 480 : 400);
    EXPECT_EQ(ScreenRgb(screen, 0, 0), (std::array<uint8_t, 3>{0xFF, 0x00, 0x00}));
    EXPECT_EQ(ScreenRgb(screen, 1, 0), (std::array<uint8_t, 3>{0x00, 0xFF, 0x00}));
    EXPECT_EQ(ScreenRgb(screen, 2, 0), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF}));
    // Five bits widen to eight by repeating their top bits below: 1 becomes 0x08, 16 becomes 0x84
    // and 30 becomes 0xF7.
    EXPECT_EQ(ScreenRgb(screen, 3, 0), (std::array<uint8_t, 3>{0x08, 0x84, 0xF7}));
    // The six-bit DAC values widen the same way: 0x3F becomes 0xFF, 0x20 becomes 0x82 and 0x04
    // becomes 0x10.
    EXPECT_EQ(ScreenRgb(screen, 639, screen.height - 1), (std::array<uint8_t, 3>{0xFF, 0x82, 0x10}));
    EXPECT_EQ(ScreenRgb(screen, 4, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    // Without the mixed hidden DAC setting, bit 15 picks no palette entry.
    SetHiddenDac(0xE0);
    // The same 0x8005 is now read as a direct colour: red and green are 0, and blue 5 becomes
    // 0x29. The image is taken afresh, since the earlier one is a snapshot.
    EXPECT_EQ(ScreenRgb(pc.Screen(), 639, screen.height - 1), (std::array<uint8_t, 3>{0x00, 0x00, 0x29}));
  }
}

TEST(Screen, ABoardShowsItsPictureOnlyWhileSwitchedOn) {
  Machine pc(Config(AccelModel::LowPort), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  StartMode(pc, nullptr, 0);
  PutPixel(10, 10, 0x7FFF);
  EXPECT_EQ(ScreenRgb(pc.Screen(), 10, 10), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
  OutPort(0x6A, 0x01);  // the PC-98's own screen again
  EXPECT_EQ(ScreenRgb(pc.Screen(), 10, 10), (std::array<uint8_t, 3>{0, 0, 0}));
  // Hands the screen back to the board first, so that the black picture below comes from the
  // board's own output switch alone.
  OutPort(0x6A, 0x00);
  OutPort(static_cast<uint16_t>(display.portMap.boardControlPort + 1), 0xFA);  // board output off
  EXPECT_EQ(ScreenRgb(pc.Screen(), 10, 10), (std::array<uint8_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace kinema
