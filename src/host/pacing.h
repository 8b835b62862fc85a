// How virtual time passes while the machine waits for the host, as the host
// settings choose it (KINEMA_CLOCK, and KINEMA_AUDIO for the device):
// - fast: virtual time never waits for the wall clock; the host waits only
//   for a person (a key at the window);
// - realtime: virtual time follows the wall clock;
// - following the sound device: realtime, and the device's clock leads: the
//   rate of virtual time is nudged so that the device's queue of sound stays
//   near its reserve.
#pragma once

#include <cstdint>

#include "host/realtime_clock.h"

namespace kinema::host {

enum class Pace { Fast, Realtime, FollowingSound };

// The sound queued before the device starts, and the level that the pace
// following it keeps.
constexpr double kSoundReserveSeconds = 0.08;

// How well the picture followed the sound (for measurements).
struct SoundSyncStats {
  double minQueueSeconds = 1e9;  // while the device played, after it settled
  double maxQueueSeconds = 0;
  double minRate = 1, maxRate = 1;
  int deviceStarts = 0;  // the first start, and one after every time it ran dry
  long wakeups = 0;      // times the realtime wait woke up
};

class Pacing {
 public:
  // `reserveSeconds`: the queue of sound that the pace following the device keeps.
  Pacing(Pace pace, double reserveSeconds);

  Pace pace() const { return pace_; }
  bool realtime() const { return pace_ != Pace::Fast; }

  // A wait begins with the machine at `virtualNow`: the wall clock is tied to
  // it the first time, and again when the machine has fallen far behind (a
  // stopped process, a machine that had no CPU), so that it does not race to
  // catch up.
  void BeginWait(uint64_t virtualNow, int64_t wall);
  // The virtual time reached at `wall` (the machine's own time when fast).
  uint64_t Reached(uint64_t virtualNow, int64_t wall) const;
  // The wall time at which virtual time reaches `target`; INT64_MAX when fast.
  int64_t WallOf(uint64_t target) const;
  // Following the sound: nudges the rate towards the reserve, from the queue
  // of the sound that the device (a window's, a page's) has yet to play;
  // `wasRunning` and `running`: whether it played before and after it was
  // serviced.
  void FollowSound(bool wasRunning, bool running, double queuedSeconds, int64_t wall);

  void CountWakeup() { ++stats_.wakeups; }
  const SoundSyncStats& stats() const { return stats_; }

 private:
  Pace pace_;
  RealtimeClock clock_;
  SoundQueueControl control_;
  SoundSyncStats stats_;
  int64_t runningSince_ = -1;
};

}  // namespace kinema::host
