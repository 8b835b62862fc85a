// The host without a window: its realtime waits, with and without something
// to end them.
#include <gtest/gtest.h>

#include "host/endings.h"
#include "host/headless_host.h"
#include "host/host_settings.h"
#include "machine/machine.h"

namespace kinema::host {
namespace {

// Each test puts a machine on the realtime clock under a headless host and calls WaitUntil
// directly. A wait for kNever must end in a MachineHalt exception, while a wait for a finite time
// must return exactly that time.
TEST(HeadlessHost, ARealtimeWaitThatNothingCanEndIsAHalt) {
  HostSettings settings;
  settings.machine.clock = machine::ClockMode::Realtime;
  HeadlessHost headless(settings);
  machine::Machine pc(settings.machine, headless);
  // The halt rests on this: with no keys to come and no event scheduled, nothing could end the
  // wait.
  EXPECT_FALSE(headless.MayBringKeys());
  try {
    (void)headless.WaitUntil(pc, machine::kNever);
    // FAIL leaves the test at once, so Finish is checked only after the halt was caught.
    FAIL() << "the wait returned";
  } catch (const machine::MachineHalt& halt) {
    EXPECT_EQ(halt.exitCode, 3);
    EXPECT_STREQ(halt.what(),
                 "kinema: the program waits for something that can never come (no event is scheduled); stopping");
  }
  EXPECT_TRUE(headless.Finish().ok());
}

TEST(HeadlessHost, ARealtimeWaitReachesItsTargetOnTheWallClock) {
  HostSettings settings;
  settings.machine.clock = machine::ClockMode::Realtime;
  HeadlessHost headless(settings);
  machine::Machine pc(settings.machine, headless);
  const uint64_t target = pc.now() + 5'000'000;
  EXPECT_EQ(headless.WaitUntil(pc, target), target);
}

}  // namespace
}  // namespace kinema::host
