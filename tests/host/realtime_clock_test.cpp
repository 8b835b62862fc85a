// The real-time clock: virtual time kept continuous through rate changes, and
// the rate that keeps the sound device's queue near its target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "host/realtime_clock.h"
#include "machine/machine.h"

namespace kinema::host {
namespace {

// A device whose clock runs `deviceRate` times the host's takes whole buffers
// from the queue; the machine makes sound as fast as virtual time runs. Over
// ten simulated minutes the queue, which is how far the sound lags the
// picture, stays within a few milliseconds of the reserve once settled.
TEST(SoundQueueControl, KeepsTheQueueNearItsTargetWhateverTheDeviceClock) {
  for (double deviceRate : {1.0, 1.0003, 0.9997, 1.02, 0.98}) {
    SCOPED_TRACE(deviceRate);
    SoundQueueControl control(0.06);
    RealtimeClock clock;
    const int64_t slice = 8'000'000;  // the host's wait slices
    const double buffer = 512.0 / 44100;
    clock.Start(0, 0);
    double queued = 0.06, played = 0, produced = 0.06, nextPull = 0;
    double minQueue = 1, maxQueue = 0;
    for (int64_t wall = 0; wall < 600'000'000'000; wall += slice) {
      double t = static_cast<double>(wall) * 1e-9;
      while (nextPull <= t * deviceRate) {  // the device takes a buffer
        queued -= buffer;
        played += buffer;
        nextPull += buffer;
      }
      double virtualSeconds = static_cast<double>(clock.VirtualAt(wall)) * 1e-9 + 0.06;
      queued += virtualSeconds - produced;
      produced = virtualSeconds;
      clock.SetRate(control.Update(queued, wall), wall);
      if (wall > 10'000'000'000) {
        minQueue = std::min(minQueue, queued);
        maxQueue = std::max(maxQueue, queued);
      }
    }
    EXPECT_GT(minQueue, 0.06 - buffer - 0.006);
    EXPECT_LT(maxQueue, 0.06 + buffer + 0.006);
    EXPECT_NEAR(clock.rate(), deviceRate, 0.002);
  }
}

TEST(RealtimeClock, RateChangesKeepVirtualTimeContinuous) {
  RealtimeClock clock;
  clock.Start(5'000, 1'000'000);
  EXPECT_EQ(clock.VirtualAt(2'000'000), 1'005'000u);
  clock.SetRate(1.5, 2'000'000);
  EXPECT_EQ(clock.VirtualAt(2'000'000), 1'005'000u);
  EXPECT_EQ(clock.VirtualAt(4'000'000), 4'005'000u);
  EXPECT_EQ(clock.WallOf(4'005'000), 4'000'000);
  EXPECT_EQ(clock.WallOf(machine::kNever), INT64_MAX);
}

}  // namespace
}  // namespace kinema::host
