#include "host/pacing.h"

#include <algorithm>

namespace kinema::host {

namespace {
constexpr int64_t kMs = 1'000'000;
// Further behind the wall clock than this, virtual time does not try to catch up.
constexpr int64_t kMaxLagNs = 250 * kMs;
// The queue level counts for the figures once the device has played this long.
constexpr int64_t kSettleNs = 3'000 * kMs;
}  // namespace

Pacing::Pacing(Pace pace, double reserveSeconds) : pace_(pace), control_(reserveSeconds) {}

void Pacing::BeginWait(uint64_t virtualNow, int64_t wall) {
  if (!clock_.started() || (realtime() && clock_.VirtualAt(wall) > virtualNow + kMaxLagNs)) {
    clock_.Start(virtualNow, wall);
  }
}

uint64_t Pacing::Reached(uint64_t virtualNow, int64_t wall) const {
  return realtime() ? std::max(clock_.VirtualAt(wall), virtualNow) : virtualNow;
}

int64_t Pacing::WallOf(uint64_t target) const { return realtime() ? clock_.WallOf(target) : INT64_MAX; }

void Pacing::FollowSound(bool wasRunning, bool running, double queued, int64_t wall) {
  if (!running) {
    control_.Restart();
    clock_.SetRate(1.0, wall);
    runningSince_ = -1;
    return;
  }
  if (!wasRunning || runningSince_ < 0) {
    ++stats_.deviceStarts;
    runningSince_ = wall;
  }
  double rate = control_.Update(queued, wall);
  clock_.SetRate(rate, wall);
  if (wall - runningSince_ >= kSettleNs) {
    stats_.minQueueSeconds = std::min(stats_.minQueueSeconds, queued);
    stats_.maxQueueSeconds = std::max(stats_.maxQueueSeconds, queued);
    stats_.minRate = std::min(stats_.minRate, rate);
    stats_.maxRate = std::max(stats_.maxRate, rate);
  }
}

}  // namespace kinema::host
