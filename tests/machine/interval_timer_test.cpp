// The interval timer's counter 0: what a reload and a control word do to the
// period, and the one-shot mode.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kinema::machine
