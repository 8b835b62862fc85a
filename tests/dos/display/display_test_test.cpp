// The hidden display test: messages, keys and the colour-bar picture.
#include <gtest/gtest.h>

#include <optional>

#include "dos/display/display_test.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "machine/accelerator.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "support/test_host.h"

namespace kinema {
namespace {

using machine::AccelModel;
using machine::Machine;
using machine::MachineConfig;

// Key times are given in nanoseconds of machine time.
constexpr uint64_t kSecond = 1'000'000'000;
// Keys are scheduled by scan code, not by character, which is why ESC can be 0x00.
constexpr uint8_t kReturn = 0x1C;
constexpr uint8_t kEsc = 0x00;

// Spelled out as Shift-JIS bytes, because the console text is compared byte for byte. A hex escape
// swallows any hex digit after it: the G of GA ends it here, but kWarning has to start a new
// literal before the E of ESC.
const std::string kNotFound = "\x93\xE0\x91\xA0GA\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1.\n";  // 内蔵GAは存在しません.\n
const std::string kFound = "\x93\xE0\x91\xA0GA\x82\xF0\x94\xAD\x8C\xA9\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";  // 内蔵GAを発見しました.\n
std::string ChipIdLine(const char* hex) {  // チップIDは 0x%x です.\n\n
  return std::string("\x83\x60\x83\x62\x83\x76ID\x82\xCD 0x") + hex + " \x82\xC5\x82\xB7.\n\n";
}
// これより表示テストモードに移行します.\n 危険な場合はESCで終了して下さい.\n
const std::string kWarning =
    "\x82\xB1\x82\xEA\x82\xE6\x82\xE8\x95\x5C\x8E\xA6\x83\x65\x83\x58\x83\x67\x83\x82\x81\x5B\x83\x68\x82\xC9\x88"
    "\xDA\x8D\x73\x82\xB5\x82\xDC\x82\xB7.\n"
    "\x8A\xEB\x8C\xAF\x82\xC8\x8F\xEA\x8D\x87\x82\xCD"
    "ESC\x82\xC5\x8F\x49\x97\xB9\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.\n";
const std::string kHideCursor = "\x1B[>5h";
const std::string kShowCursor = "\x1B[>5l";

// Keeps the console text and the last picture shown while the accelerator
// owned the display.
class WatchingHost : public testing::TestHost {
 public:
  void ConsoleOut(const char* bytes, size_t count) override { console.append(bytes, count); }
  void AfterIdle(Machine& pc) override {
    // The ownership test keeps the machine's own screen from replacing the accelerator's last
    // picture once the display has been handed back.
    if (pc.TakeScreenChanged() && pc.accelerator()->ownsDisplay()) shown = pc.Screen();
  }
  std::string console;
  // Stays empty if no idle ever found the accelerator owning the display, which the ESC test
  // relies on.
  std::optional<machine::ScreenImage> shown;
};

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb At(const machine::ScreenImage& image, int x, int y) {
  // Three bytes per pixel, row after row: in a 640-wide image, (91, 100) starts at (64000 + 91) *
  // 3 = 192273. The coordinates are not checked against the image size.
  const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}
Rgb BarColour(int entry) {
  auto channel = [](int16_t value) {
    uint8_t d = static_cast<uint8_t>(value >> 2);
    // The DAC keeps six bits per channel, and the top two are repeated below to fill eight. 0xFF
    // becomes 63 and then 252 | 3 = 255; 0x80 becomes 32 and then 130.
    return static_cast<uint8_t>((d << 2) | (d >> 4));
  };
  return {channel(BarRed[entry]), channel(BarGreen[entry]), channel(BarBlue[entry])};
}
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF}, kYellow{0xFF, 0xFF, 0x00}, kBlue{0x00, 0x00, 0xFF}, kBlack{0, 0, 0};

MachineConfig Config(AccelModel model, int id = -1) {
  MachineConfig config;
  config.accel = model;
  if (id >= 0) config.idPort = static_cast<uint8_t>(id);
  return config;
}

void Reset() { display.portMap = PortMap{}; }

// Three keys are needed: one before the warning's answer, one as that answer, and one to end the
// picture.
TEST(DisplayTest, ShowsTheColourBarsUntilAKeyAndHandsTheDisplayBack) {
  Reset();
  WatchingHost host;
  Machine pc(Config(AccelModel::BuiltIn), host);
  machine::ScopedMachine attach(pc);
  pc.keyboard().ScheduleKey(1 * kSecond, kEsc);  // the first key is taken even if it is ESC
  pc.keyboard().ScheduleKey(2 * kSecond, kReturn);
  pc.keyboard().ScheduleKey(3 * kSecond, kReturn);
  EXPECT_EQ(RunDisplayTest(), 0);
  EXPECT_EQ(host.console, kHideCursor + kFound + ChipIdLine("5b") + kWarning + kShowCursor);
  EXPECT_FALSE(pc.accelerator()->ownsDisplay());

  ASSERT_TRUE(host.shown.has_value());
  const machine::ScreenImage& screen = *host.shown;
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 400);
  // The upper bars are 91 pixels wide, so entry 0 covers x 0 to 90 and entry 6 covers 546 to 636.
  // 7 * 91 = 637 leaves the last three columns black.
  EXPECT_EQ(At(screen, 90, 100), kWhite);   // entry 0
  EXPECT_EQ(At(screen, 91, 100), kYellow);  // entry 1
  EXPECT_EQ(At(screen, 636, 100), kBlue);   // entry 6
  EXPECT_EQ(At(screen, 637, 100), kBlack);  // never written
  // The lower bars are 213 wide: entry 7 ends at 212, entry 8 starts at 213, and entry 9 ends at
  // 638, which leaves one black column.
  EXPECT_EQ(At(screen, 212, 300), BarColour(7));
  EXPECT_EQ(At(screen, 213, 300), kWhite);  // entry 8
  EXPECT_EQ(At(screen, 638, 300), BarColour(9));
  EXPECT_EQ(At(screen, 639, 300), kBlack);
  // Row 249 lies in the gap between the two rows of bars. ASSERT stops at the first wrong pixel
  // instead of reporting up to 640.
  for (int x = 0; x < 640; ++x) ASSERT_EQ(At(screen, x, 249), kBlack) << x;
  for (int bar = 0; bar < 7; ++bar) EXPECT_EQ(At(screen, 91 * bar + 45, 0), BarColour(bar)) << bar;
  EXPECT_EQ(At(screen, 2, 0), kWhite);
  EXPECT_EQ(At(screen, 400, 399), kWhite);

  // RestoreDisplay cleared the screen.
  EXPECT_EQ(pc.accelerator()->videoMemory().At(100 * 1280 + 2 * 91), 0);
}

TEST(DisplayTest, EscAfterTheWarningLeavesTheDisplayAlone) {
  Reset();
  WatchingHost host;
  Machine pc(Config(AccelModel::BuiltIn), host);
  std::string trace;
  machine::ScopedMachine attach(pc);
  // The first key only moves the test on to the warning's answer, so the ESC that stops it has to
  // be the second one.
  pc.keyboard().ScheduleKey(1 * kSecond, kReturn);
  pc.keyboard().ScheduleKey(2 * kSecond, kEsc);
  pc.trace().ToString(&trace);
  EXPECT_EQ(RunDisplayTest(), 255);
  EXPECT_EQ(host.console, kHideCursor + kFound + ChipIdLine("5b") + kWarning + kShowCursor);
  // Only detection's two accesses and the idles of the key wait reach the ports.
  std::string ports;
  // Each trace line must end in a newline: without one, find gives npos, end + 1 wraps to 0 and
  // the loop starts over.
  for (size_t at = 0; at < trace.size();) {
    size_t end = trace.find('\n', at);
    std::string line = trace.substr(at, end - at);
    if (line != "idle") ports += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(ports, "out 0FAA 00\nin 0FAB 5B\n");
  EXPECT_FALSE(host.shown.has_value());
}

// No key is scheduled, so RunDisplayTest has to return without waiting for one. The second round
// has an echo board fitted, yet the 0xFF at the id port must still give the not-found text, with
// no cursor sequences around it.
TEST(DisplayTest, WithoutTheBuiltInAcceleratorOnlySaysSo) {
  for (AccelModel model : {AccelModel::None, AccelModel::Echo}) {
    Reset();
    WatchingHost host;
    Machine pc(Config(model), host);  // 0xFAB reads 0xFF
    machine::ScopedMachine attach(pc);
    EXPECT_EQ(RunDisplayTest(), 255);
    EXPECT_EQ(host.console, kNotFound);
    EXPECT_FALSE(pc.accelerator()->ownsDisplay());
  }
}

// 0x20 is not a built-in id, so detection goes on and finds the id board. The messages are still
// those for the built-in accelerator, with the id port's reading as the chip ID.
TEST(DisplayTest, RunsOnABoardWhenTheIdPortAnswersSomethingElse) {
  Reset();
  WatchingHost host;
  Machine pc(Config(AccelModel::Id, 0x20), host);
  machine::ScopedMachine attach(pc);
  pc.keyboard().ScheduleKey(1 * kSecond, kReturn);
  pc.keyboard().ScheduleKey(2 * kSecond, kReturn);
  pc.keyboard().ScheduleKey(3 * kSecond, kReturn);
  EXPECT_EQ(RunDisplayTest(), 0);
  EXPECT_EQ(host.console, kHideCursor + kFound + ChipIdLine("20") + kWarning + kShowCursor);
  ASSERT_TRUE(host.shown.has_value());
  EXPECT_EQ(At(*host.shown, 91, 100), kYellow);
  EXPECT_EQ(At(*host.shown, 638, 300), BarColour(9));
}

}  // namespace
}  // namespace kinema
