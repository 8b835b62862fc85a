// The player's 1 ms tick on the interval timer: started and stopped on both
// clock families, its period on the virtual clock, its count.
#include <gtest/gtest.h>

#include "machine/interrupt_controllers.h"
#include "machine/interval_timer.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "dos/system/keyboard.h"
#include "platform/platform.h"
#include "dos/system/tick_timer.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

// The rest of the configuration keeps its defaults, so two machines made here differ in clock
// speed alone.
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
  // 2,457.
  for (Case c : {Case{8, "80", "out 0071 CC\nout 0071 07\n"}, Case{10, "00", "out 0071 99\nout 0071 09\n"}}) {
    SCOPED_TRACE(c.mhz);
    Machine pc(ClockFamily(c.mhz), testing::PlainHost());
    ScopedMachine attach(pc);
    InterruptHandler before = GetInterruptVector(0x08);
    std::string trace;
    pc.trace().ToString(&trace);
    StartTickTimer(1);
    // The order matters: interrupts are off and the timer's mask bit is set (0x7D has bit 0 on)
    // before the vector and divisor change, and the bit is cleared (0x7C) last, so no tick meets a
    // half-made set-up.
    EXPECT_EQ(trace, std::string("peek 0000:0501 ") + c.family +
                         "\ncli\nin 0002 7D\nout 0002 7D\ngetvec 08\nsetvec 08\nout 0077 36\n" + c.divisor +
                         "in 0002 7D\nout 0002 7C\nsti\n");
    trace.clear();
    StopTickTimer();
    EXPECT_EQ(trace, "cli\nin 0002 7C\nout 0002 7D\nsetvec 08\nsti\n");
    // Detached first, so that the vector lookup below is not written to the string.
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
  for (Case c : {Case{8, 999'599'359}, Case{10, 999'755'860}}) {
    SCOPED_TRACE(c.mhz);
    Machine pc(ClockFamily(c.mhz), testing::PlainHost());
    ScopedMachine attach(pc);
    // tickTimer is a global that outlives each Machine, so a count left by another test must be
    // cleared.
    tickTimer.tickCount = 0;
    StartTickTimer(1);
    const uint64_t start = pc.now();
    std::string trace;
    pc.trace().ToString(&trace);
    while (tickTimer.tickCount == 0) Idle();
    // A single idle reaches the first tick, and the handler ends it with 0x20, the
    // end-of-interrupt command.
    EXPECT_EQ(trace, "idle\nirq 08\ncli\nout 0000 20\n");
    pc.trace().ToString(nullptr);
    while (tickTimer.tickCount < 1000) Idle();
    // For 8 MHz, 1,000 x 1,996 / 1,996,800 Hz is 999,599,358.97 ns, so the thousandth tick is seen
    // at 999,599,359. Rounding does not add up from tick to tick.
    EXPECT_EQ(pc.now() - start, c.thousandTicksNs);
    EXPECT_EQ(pc.pic().master().isr, 0);
    StopTickTimer();
  }
}

TEST(TickTimer, CountWrapsAndGoesOnWhileAKeyIsAwaited) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  StartTickTimer(1);
  tickTimer.tickCount = 65535;
  while (tickTimer.tickCount == 65535) Idle();
  EXPECT_EQ(tickTimer.tickCount, 0);

  // The clock stands at the tick that wrapped the count to 0. Ten more periods end at about 9.998
  // ms, just before the key; the eleventh would end near 10.997 ms.
  pc.keyboard().ScheduleKey(pc.now() + 10'000'000, 0x34);
  EXPECT_EQ(ReadKey(), 0x34);
  EXPECT_EQ(tickTimer.tickCount, 10);  // ticks of 0.99976 ms while the key read waited 10 ms
  StopTickTimer();
}

}  // namespace
}  // namespace kinema::machine
