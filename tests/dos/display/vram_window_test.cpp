// The VRAM window's write-back on its edges: whatever the processor writes
// through the window, wherever and whenever, is what the screen shows, and
// what the BitBlt engine writes behind the window is what the window shows.
// Each case runs against a plain copy of the screen's memory kept by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "dos/options/options.h"
#include "dos/display/display_mode.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "dos/display/vram_blit.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace kinema {
namespace {

using machine::AccelModel;
using machine::Machine;
using machine::MachineConfig;

constexpr uint32_t kLineBytes = 1280;
constexpr uint32_t kScreenBytes = 400 * kLineBytes;
constexpr uint32_t kBlockBytes = 16384;

// The screen as the test expects it, and where the window starts.
class Screen {
 public:
  explicit Screen(Machine& pc) : pc_(pc) {}

  // The window at screen line y; returns the line's offset in the window.
  uint32_t Select(int16_t y) {
    const uint16_t offset = SelectWindow(0, y);
    base_ = (uint32_t{2} * 640 * static_cast<uint32_t>(y)) & ~(kBlockBytes - 1);
    return offset;
  }
  // Sets the window's second block alone (GRA), as a board may show it.
  void SetSecondBlock(uint8_t block) {
    OutPort(display.portMap.gcIndexPort, 0x0A);
    OutPort(display.portMap.gcDataPort, block);
    second_ = uint32_t{block} * kBlockBytes;
  }
  uint8_t* window() { return GetVramWindow(display.portMap.windowSegment).bytes; }
  uint32_t windowSize() { return GetVramWindow(display.portMap.windowSegment).size; }

  // A pixel's high byte keeps bit 7 clear: set, it would pick a palette entry.
  void Write(uint32_t offset, uint8_t value) {
    if (Address(offset) % 2 == 1) value &= 0x7F;
    window()[offset] = value;
    Expect(Address(offset), value);
  }
  // The memory behind window offset `offset`.
  uint32_t Address(uint32_t offset) const {
    return offset < kBlockBytes || second_ == kNoSecond ? base_ + offset : second_ + offset - kBlockBytes;
  }
  void Expect(uint32_t address, uint8_t value) {
    if (address < kScreenBytes) memory_[address] = value;
  }
  void ExpectCopy(uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) memory_[to + i] = memory_[from + i];
  }
  uint8_t Expected(uint32_t address) const { return memory_[address]; }

  // Every pixel of the screen image against the expected memory.
  void Check(const char* when) {
    const machine::ScreenImage image = pc_.Screen();
    ASSERT_EQ(image.height, 400);
    int wrong = 0, first = -1;
    for (uint32_t pixel = 0; pixel < kScreenBytes / 2; ++pixel) {
      const uint32_t v = memory_[2 * pixel] | uint32_t{memory_[2 * pixel + 1]} << 8;
      const uint8_t rgb[3] = {Expand5(v >> 10), Expand5(v >> 5), Expand5(v)};
      if (std::memcmp(rgb, &image.rgb[pixel * 3], 3) != 0 && wrong++ == 0) first = static_cast<int>(pixel);
    }
    EXPECT_EQ(wrong, 0) << when << ": first wrong pixel " << first % 640 << "," << first / 640;
  }

 private:
  static constexpr uint32_t kNoSecond = ~0u;
  static uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>(((v & 31) << 3) | ((v & 31) >> 2)); }

  Machine& pc_;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(kScreenBytes, 0);
  uint32_t base_ = 0;
  uint32_t second_ = kNoSecond;
};

void StartMode() {
  display.portMap = PortMap{};
  playerOptions.displayMode = 0;
  ASSERT_NE(DetectAccelerator(), NoAccel);
  SetDisplayMode();
  ClearScreen();
}

struct Case {
  const char* name;
  AccelModel model;
  std::function<void(Screen&)> run;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class VramWindowWriteBack : public ::testing::TestWithParam<Case> {};

TEST_P(VramWindowWriteBack, TheScreenShowsEveryWrite) {
  MachineConfig config;
  config.accel = GetParam().model;
  Machine pc(config, testing::PlainHost());
  machine::ScopedMachine attach(pc);
  StartMode();
  Screen screen(pc);
  GetParam().run(screen);
  screen.Check("at the end");
}

const Case kCases[] = {
    {"EveryColourInEveryPlaceOfAStep", AccelModel::BuiltIn,
     [](Screen& s) {
       // All 32,768 colours fill the 64 KB window, spread so that a colour's
       // low bits do not follow its place in an eight-pixel step.
       s.Select(10);
       for (uint32_t v = 0; v < 32768; ++v) {
         const uint32_t colour = (v * 8 + v / 4096) % 32768;
         s.Write(2 * v, static_cast<uint8_t>(colour));
         s.Write(2 * v + 1, static_cast<uint8_t>(colour >> 8));
       }
     }},
    {"FirstAndLastByteOfTheWindow", AccelModel::BuiltIn,
     [](Screen& s) {
       s.Select(100);
       s.Write(0, 0x5A);
       s.Write(s.windowSize() - 1, 0xA5);
       s.Check("before the window moves");  // the image alone writes the window back
       s.Select(0);
       s.Select(200);
       s.Write(0, 0x11);
       s.Write(s.windowSize() - 1, 0x22);
     }},
    {"FirstAndLastByteOfABoardsTwoBlocks", AccelModel::Echo,
     [](Screen& s) {
       s.Select(100);
       s.Write(0, 0x5A);
       s.Write(kBlockBytes - 1, 0x01);
       s.Write(kBlockBytes, 0x02);
       s.Write(s.windowSize() - 1, 0xA5);
       s.Select(300);
     }},
    {"WritesBetweenSwitchesAndBackOntoOldBlocks", AccelModel::BuiltIn,
     [](Screen& s) {
       // Lines 0 to 51 in the window, then 13 to 64 (one block on), then 0 again.
       for (int16_t y : {0, 13, 26, 13, 0}) {
         const uint32_t offset = s.Select(y);
         for (uint32_t i = 0; i < kLineBytes; i += 2) s.Write(offset + i, static_cast<uint8_t>(y + i));
         s.Write(offset + 30 * kLineBytes + 7, static_cast<uint8_t>(0x80 | y));
       }
       // A byte written through one slot reads back through the slot that now shows it.
       s.Select(0);
       s.Write(kBlockBytes + 5, 0x77);
       s.Select(13);
       EXPECT_EQ(s.window()[5], 0x77);
       EXPECT_EQ(s.window()[3 * kBlockBytes - 1], s.Expected(s.Address(3 * kBlockBytes - 1)));
     }},
    {"AWriteBackToWhatMemoryHeld", AccelModel::BuiltIn,
     [](Screen& s) {
       s.Select(50);
       s.Write(100, 0x42);
       s.Select(50);  // the same blocks again
       s.Write(100, 0x00);
       s.Write(101, 0x43);
       s.Select(250);
     }},
    {"BitBltBehindTheWindow", AccelModel::BuiltIn,
     [](Screen& s) {
       const uint32_t offset = s.Select(10);  // lines 0 to 51 in the window
       for (uint32_t i = 0; i < kLineBytes; ++i) s.Write(offset + i, static_cast<uint8_t>(i * 3 + 1));
       BlitCopy(0, 20, 0, 10, 640, 1);
       WaitBlitIdle();
       s.ExpectCopy(20 * kLineBytes, 10 * kLineBytes, kLineBytes);
       // The window shows the copy without moving, and writes after it keep it.
       for (uint32_t i = 0; i < kLineBytes; ++i) {
         ASSERT_EQ(s.window()[20 * kLineBytes + i], s.Expected(20 * kLineBytes + i)) << i;
       }
       s.Write(20 * kLineBytes + 9, 0xEE);
       s.Check("after the copy");
       BlitCopy(0, 30, 0, 20, 640, 1);
       WaitBlitIdle();
       s.ExpectCopy(30 * kLineBytes, 20 * kLineBytes, kLineBytes);
       EXPECT_EQ(s.window()[30 * kLineBytes + 9], s.Expected(30 * kLineBytes + 9));
       s.Select(200);
     }},
    {"TwoBlocksShowingTheSameMemory", AccelModel::Echo,
     [](Screen& s) {
       s.Select(100);
       s.SetSecondBlock(static_cast<uint8_t>(s.Address(0) / kBlockBytes));
       s.Write(10, 0x31);
       s.Write(kBlockBytes + 20, 0x32);  // the same block through the second window
       s.Check("with both windows on one block");
       s.SetSecondBlock(static_cast<uint8_t>(s.Address(0) / kBlockBytes));  // loads both windows again
       EXPECT_EQ(s.window()[kBlockBytes + 10], 0x31);
       EXPECT_EQ(s.window()[20], 0x32);
       s.Write(kBlockBytes + 10, 0x33);
       s.Select(100);
     }},
};

INSTANTIATE_TEST_SUITE_P(Edges, VramWindowWriteBack, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinema
