// The 1 ms tick on the interval timer and the keyboard BIOS calls.
#include <gtest/gtest.h>

#include "machine/interrupt_controllers.h"
#include "machine/interval_timer.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "dos/platform/keyboard.h"
#include "dos/platform/platform.h"
#include "dos/platform/tick_timer.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

MachineConfig ClockFamily(uint8_t mhz) {
  MachineConfig config;
  config.clockMhz = mhz;
  return config;
}

TEST(TickTimer, StartAndStopOnBothClockFamilies) {
  struct Case {
    uint8_t mhz;
    const char* family;
    const char* divisor;
  };
  // The divisor goes out low byte first: CC then 07 is 0x07CC = 1,996, and 99 then 09 is 0x0999 =
  // 2,457. The family byte peeked at 0000:0501 comes first because the divisor depends on it.
  for (Case c : {Case{8, "80", "out 0071 CC\nout 0071 07\n"}, Case{10, "00", "out 0071 99\nout 0071 09\n"}}) {
    SCOPED_TRACE(c.mhz);
    Machine pc(ClockFamily(c.mhz), testing::PlainHost());
    ScopedMachine attach(pc);
    InterruptHandler before = GetInterruptVector(0x08);
    std::string trace;
    pc.trace().ToString(&trace);
    StartTickTimer(1);
    // Vector, mode and divisor go in with interrupts off and the timer's mask bit set. Clearing
    // bit 0 (7D to 7C) is the last step before sti, so no tick can arrive while the setup is half
    // made.
    EXPECT_EQ(trace, std::string("peek 0000:0501 ") + c.family +
                         "\ncli\nin 0002 7D\nout 0002 7D\ngetvec 08\nsetvec 08\nout 0077 36\n" + c.divisor +
                         "in 0002 7D\nout 0002 7C\nsti\n");
    trace.clear();
    StopTickTimer();
    // The line is masked before the old vector goes back, so a tick cannot reach the restored
    // handler in between.
    EXPECT_EQ(trace, "cli\nin 0002 7C\nout 0002 7D\nsetvec 08\nsti\n");
    pc.trace().ToString(nullptr);
    EXPECT_EQ(GetInterruptVector(0x08), before);
    EXPECT_EQ(pc.pic().master().imr & 0x01, 0x01);
    EXPECT_TRUE(pc.timer().running());  // the counter goes on with the program's divisor
  }
}

TEST(TickTimer, PeriodOnTheVirtualClock) {
  struct Case {
    uint8_t mhz;
    uint64_t thousandTicksNs;  // 1,000 x divisor / input clock, rounded up
  };
  // The timer input runs at 1.9968 MHz on the 8 MHz family and 2.4576 MHz on the other: 1,996 /
  // 1.9968 MHz is 0.999599 ms a tick, 2,457 / 2.4576 MHz is 0.999756 ms.
  for (Case c : {Case{8, 999'599'359}, Case{10, 999'755'860}}) {
    SCOPED_TRACE(c.mhz);
    Machine pc(ClockFamily(c.mhz), testing::PlainHost());
    ScopedMachine attach(pc);
    tickTimer.tickCount = 0;
    StartTickTimer(1);
    const uint64_t start = pc.now();
    std::string trace;
    pc.trace().ToString(&trace);
    while (tickTimer.tickCount == 0) Idle();
    // The handler has to send the end of interrupt (20 to port 0000) itself; without it the
    // controller would hold back further ticks.
    EXPECT_EQ(trace, "idle\nirq 08\ncli\nout 0000 20\n");
    pc.trace().ToString(nullptr);
    while (tickTimer.tickCount < 1000) Idle();
    EXPECT_EQ(pc.now() - start, c.thousandTicksNs);
    EXPECT_EQ(pc.pic().master().isr, 0);
    StopTickTimer();
  }
}

TEST(TickTimer, CountWrapsAndGoesOnWhileAKeyIsAwaited) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  StartTickTimer(1);
  // Starting at the highest 16-bit value makes the very next tick wrap the count to 0.
  tickTimer.tickCount = 65535;
  while (tickTimer.tickCount == 65535) Idle();
  EXPECT_EQ(tickTimer.tickCount, 0);

  pc.keyboard().ScheduleKey(pc.now() + 10'000'000, 0x34);
  EXPECT_EQ(ReadKey(), 0x34);
  EXPECT_EQ(tickTimer.tickCount, 10);  // ticks of 0.99976 ms while the key read waited 10 ms
  StopTickTimer();
}

TEST(IntervalTimerModel, ReloadRestartsThePeriodAndOneShotModesSignalOnce) {
  Machine pc(ClockFamily(10), testing::PlainHost());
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

TEST(Keyboard, SenseLeavesTheKeyAndReadDropsWhatWasTypedAhead) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  std::string trace;
  pc.trace().ToString(&trace);
  EXPECT_EQ(KeyWaiting(), 255);
  EXPECT_EQ(pc.BiosByte(KeyboardBios::kCountOffset), 0);
  pc.keyboard().Press(0x00);  // ESC
  pc.keyboard().Press(0x1C);  // typed ahead
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0x00);
  EXPECT_EQ(KeyWaiting(), 255);
  pc.keyboard().Press(0x3A);
  ResetKeyboard();
  EXPECT_EQ(KeyWaiting(), 255);
  pc.keyboard().Press(0x43);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0x43);
  EXPECT_EQ(trace,
            "int18 01 00\n"
            "int18 01 01\nint18 01 01\n"
            "int18 00 001B\npoke 0000:0528 00\n"
            "int18 01 00\n"
            "int18 03 00\nint18 01 00\n"
            "int18 01 01\nint18 00 4338\npoke 0000:0528 00\n");
}

// Once the person has left (the window closed), an ESC is there at once and
// again whenever the machine waits with nothing else waiting; between waits
// the buffer is as the program left it.
TEST(Keyboard, AfterThePersonLeftEveryWaitFindsEsc) {
  class LeftHost : public testing::TestHost {
   public:
    uint64_t WaitUntil(Machine& machine, uint64_t target) override { return target == kNever ? machine.now() : target; }
    bool MayBringKeys() const override { return true; }
  } host;
  Machine pc(MachineConfig{}, host);
  ScopedMachine attach(pc);
  std::string trace;
  pc.trace().ToString(&trace);
  EXPECT_EQ(KeyWaiting(), 255);
  pc.keyboard().PersonLeft();
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0x00);
  EXPECT_EQ(KeyWaiting(), 255);
  EXPECT_EQ(ReadKey(), 0x00);  // the read waits, and the wait brings ESC
  ResetKeyboard();
  EXPECT_EQ(KeyWaiting(), 255);
  Idle();
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(trace,
            "int18 01 00\n"
            "int18 01 01\nint18 00 001B\npoke 0000:0528 00\n"
            "int18 01 00\nint18 00 001B\npoke 0000:0528 00\n"
            "int18 03 00\nint18 01 00\n"
            "idle\nint18 01 01\n");
}

}  // namespace
}  // namespace kinema::machine
