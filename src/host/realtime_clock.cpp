/*
 * Maps wall time to virtual time along a straight line from a base point, and derives a slope from
 * the level of queued sound. Start sets the base, VirtualAt and WallOf read the line in either
 * direction, and SetRate changes its slope. SoundQueueControl keeps its own state and only returns
 * a rate.
 */
#include "host/realtime_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace kinema::host {

namespace {
constexpr double kProportional = 2.0;   // rate per second of queue error
constexpr double kIntegral = 1.0;       // rate per second of error, per second
constexpr double kSmoothingSeconds = 0.25;
}  // namespace

int64_t WallNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntilWall(int64_t wallNs) {
  if (wallNs <= WallNow()) return;
  timespec ts{static_cast<time_t>(wallNs / 1'000'000'000), static_cast<long>(wallNs % 1'000'000'000)};
  // The deadline is absolute, so a sleep cut short by a signal resumes with the same ts and does
  // not grow longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void SleepTowardsWall(int64_t wallNs) { SleepUntilWall(std::min(wallNs, WallNow() + 1'000'000'000)); }

void RealtimeClock::Start(uint64_t virtualNs, int64_t wallNs) {
  started_ = true;
  virtualBase_ = virtualNs;
  wallBase_ = wallNs;
}

uint64_t RealtimeClock::VirtualAt(int64_t wallNs) const {
  if (wallNs <= wallBase_) return virtualBase_;
  return virtualBase_ + static_cast<uint64_t>(std::llround(static_cast<double>(wallNs - wallBase_) * rate_));
}

int64_t RealtimeClock::WallOf(uint64_t virtualNs) const {
  if (virtualNs <= virtualBase_) return wallBase_;
  double wall = static_cast<double>(virtualNs - virtualBase_) / rate_;
  if (wall > 9e18 - static_cast<double>(wallBase_)) return INT64_MAX;
  // Rounded up so as not to wake early: 100 virtual ns at rate 1.05 are 95.2 wall ns, taken as 96.
  return wallBase_ + static_cast<int64_t>(std::ceil(wall));
}

void RealtimeClock::SetRate(double rate, int64_t wallNs) {
  if (rate == rate_) return;
  // Must come before the base and rate change, as VirtualAt reads both; virtual time would jump
  // otherwise.
  virtualBase_ = VirtualAt(wallNs);
  wallBase_ = std::max(wallNs, wallBase_);
  rate_ = rate;
}

double SoundQueueControl::Update(double queuedSeconds, int64_t wallNs) {
  double dt = 0;
  if (!haveLast_) {
    smoothed_ = queuedSeconds;
    haveLast_ = true;
  } else {
    // A long gap between calls counts as half a second at most, which limits what one level can
    // add to the integral.
    dt = std::clamp(static_cast<double>(wallNs - lastWall_) * 1e-9, 0.0, 0.5);
    smoothed_ += (queuedSeconds - smoothed_) * (1.0 - std::exp(-dt / kSmoothingSeconds));
  }
  lastWall_ = wallNs;
  // Too little sound waiting: let virtual time run faster, so that the board
  // hands out more; too much: slower.
  double error = target_ - smoothed_;
  integral_ = std::clamp(integral_ + kIntegral * error * dt, -kMaxNudge, kMaxNudge);
  // With a target of 0.10 s, a smoothed level of 0.09 s and an integral of 0, this gives 1.02.
  return 1.0 + std::clamp(kProportional * error + integral_, -kMaxNudge, kMaxNudge);
}

}  // namespace kinema::host
