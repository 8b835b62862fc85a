// The interval timer's counter 0: the period each control word and count
// give (the player's 1 ms tick on both clock families among them), what a
// reload and a control word do to it, and the one-shot modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/bus.h"
#include "machine/interrupt_controllers.h"
#include "machine/interval_timer.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

TEST(IntervalTimerModel, ReloadRestartsThePeriodAndOneShotModesSignalOnce) {
  MachineConfig config;
  config.clockMhz = 10;
  Machine pc(config, testing::PlainHost());
  ScopedMachine attach(pc);
  EXPECT_EQ(pc.NextEventTime(), kNever);  // counter 0 idles until it is programmed
  OutPort(0x77, 0x36);
  OutPort(0x71, 0x00);
  EXPECT_EQ(pc.NextEventTime(), kNever);  // half a count loads nothing
  OutPort(0x71, 0x60);                    // 0x6000 = 24,576 counts: 10 ms at 2.4576 MHz
  EXPECT_EQ(pc.NextEventTime(), 10'000'000u);
  pc.AdvanceClockTo(2'500'000);
  OutPort(0x77, 0x00);  // latch: a quarter of the count has gone
  EXPECT_EQ(InPort(0x71), 0x00);
  EXPECT_EQ(InPort(0x71), 0x48);
  OutPort(0x77, 0x36);
  EXPECT_EQ(pc.NextEventTime(), kNever);  // a control word stops the counter
  OutPort(0x71, 0x00);
  OutPort(0x71, 0x30);  // reloaded at 2.5 ms: the period starts again from here
  EXPECT_EQ(pc.NextEventTime(), 7'500'000u);
  pc.AdvanceClockTo(7'500'000);
  EXPECT_EQ(pc.pic().master().irr & 0x01, 0x01);
  EXPECT_EQ(pc.NextEventTime(), 12'500'000u);

  OutPort(0x77, 0x30);  // mode 0: one interrupt at the end of the count
  OutPort(0x71, 0x00);
  OutPort(0x71, 0x60);
  pc.AdvanceClockTo(17'500'000);
  EXPECT_FALSE(pc.timer().running());
  EXPECT_EQ(pc.NextEventTime(), kNever);
}

// Counter 0 on a bus of its own, its output's requests counted.
struct Timer {
  Bus bus;
  int requests = 0;
  IntervalTimer timer;
  explicit Timer(uint32_t inputHz) : timer(bus, inputHz, IrqLine([this] { ++requests; })) {}
};

// Each control word and count: the first two ends of period (ns after the
// load, rounded up), and whether the counter goes on after the first. Modes 2
// and 3 (and 6 and 7, their aliases) repeat; 0, 1, 4 and 5 signal once.
TEST(IntervalTimerModel, EachControlWordAndCountGivesItsPeriod) {
  struct Case {
    const char* what;
    uint32_t inputHz;
    uint8_t control;
    std::vector<uint8_t> count;  // the data bytes, as the access asks
    uint64_t firstEnd, secondEnd;  // secondEnd kNever: one-shot
  };
  const Case cases[] = {
      {"the 1 ms tick, 2,457 counts of 2.4576 MHz", IntervalTimer::kClockOtherFamilyHz, 0x36, {0x99, 0x09},
       999'756, 1'999'512},
      {"the 1 ms tick, 1,996 counts of 1.9968 MHz", IntervalTimer::kClock8MhzFamilyHz, 0x36, {0xCC, 0x07},
       999'600, 1'999'199},
      {"a count of 0 is 65,536", IntervalTimer::kClockOtherFamilyHz, 0x36, {0x00, 0x00}, 26'666'667, 53'333'334},
      {"the low byte alone", IntervalTimer::kClockOtherFamilyHz, 0x14, {0x10}, 6'511, 13'021},
      {"the high byte alone", IntervalTimer::kClockOtherFamilyHz, 0x24, {0x01}, 104'167, 208'334},
      {"mode 6 is mode 2", IntervalTimer::kClockOtherFamilyHz, 0x3C, {0x00, 0x01}, 104'167, 208'334},
      {"mode 7 is mode 3", IntervalTimer::kClockOtherFamilyHz, 0x3E, {0x00, 0x01}, 104'167, 208'334},
      {"mode 0 signals once", IntervalTimer::kClockOtherFamilyHz, 0x30, {0x00, 0x01}, 104'167, kNever},
      {"mode 1 signals once", IntervalTimer::kClockOtherFamilyHz, 0x32, {0x00, 0x01}, 104'167, kNever},
      {"mode 4 signals once", IntervalTimer::kClockOtherFamilyHz, 0x38, {0x00, 0x01}, 104'167, kNever},
  };
  for (const Case& c : cases) {
    Timer t(c.inputHz);
    t.bus.AdvanceTo(1'000);
    t.timer.Out(IntervalTimer::kControlPort, c.control);
    for (uint8_t byte : c.count) t.timer.Out(IntervalTimer::kCounter0Port, byte);
    const uint64_t load = 1'000;
    EXPECT_EQ(t.timer.NextEventTime(), load + c.firstEnd) << c.what;
    t.bus.AdvanceTo(load + c.firstEnd - 1);
    EXPECT_EQ(t.requests, 0) << c.what;
    t.bus.AdvanceTo(load + c.firstEnd);
    EXPECT_EQ(t.requests, 1) << c.what;
    EXPECT_EQ(t.timer.NextEventTime(), c.secondEnd == kNever ? kNever : load + c.secondEnd) << c.what;
    EXPECT_EQ(t.timer.running(), c.secondEnd != kNever) << c.what;
  }
}

// Control words for counters 1 and 2 (the speaker, the serial clock) leave
// counter 0 running; ends of period that fall together in one jump of the
// clock reach the controller as one request, and the next comes on the same
// schedule, with no drift from the jump.
TEST(IntervalTimerModel, OtherCountersWordsPassByAndALongJumpIsOneRequest) {
  Timer t(IntervalTimer::kClockOtherFamilyHz);
  t.timer.Out(IntervalTimer::kControlPort, 0x36);
  t.timer.Out(IntervalTimer::kCounter0Port, 0x99);  // 2,457: the 1 ms tick
  t.timer.Out(IntervalTimer::kCounter0Port, 0x09);
  t.timer.Out(IntervalTimer::kControlPort, 0x76);  // counter 1, mode 3
  t.timer.Out(IntervalTimer::kControlPort, 0xB6);  // counter 2, mode 3
  EXPECT_TRUE(t.timer.running());
  EXPECT_EQ(t.timer.NextEventTime(), 999'756u);
  t.bus.AdvanceTo(10'500'000);  // ten ends of period in one step
  EXPECT_EQ(t.requests, 1);
  EXPECT_EQ(t.timer.NextEventTime(), 10'997'315u);  // the 11th: 11 x 2,457 counts
  t.bus.AdvanceTo(10'997'315);
  EXPECT_EQ(t.requests, 2);
}

}  // namespace
}  // namespace kinema::machine
