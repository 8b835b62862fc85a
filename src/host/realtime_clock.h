// Virtual time against the wall clock.
//
// The machine's virtual clock follows the host's monotonic clock at a rate
// near 1. With a sound device, the device's own clock decides how fast sound
// must come: SoundQueueControl watches the host's queue of sound and nudges
// the rate so that the queue stays near a small target. The picture, paced by
// the sound board's FIFO interrupts in virtual time, then follows the sound
// and neither drifts from it nor lets it run dry.
#pragma once

#include <cstdint>

namespace kinema::host {

// Nanoseconds of the host's monotonic clock.
int64_t WallNow();
// Sleeps until the monotonic clock reaches `wallNs` (at once when it has).
void SleepUntilWall(int64_t wallNs);
// Sleeps towards `wallNs`, at most a second, so that a long wait still looks
// at its endings now and then.
void SleepTowardsWall(int64_t wallNs);

class RealtimeClock {
 public:
  bool started() const { return started_; }
  // From now on virtual time `virtualNs` is wall time `wallNs`.
  void Start(uint64_t virtualNs, int64_t wallNs);
  // The virtual time that the wall clock has reached at `wallNs`.
  uint64_t VirtualAt(int64_t wallNs) const;
  // The wall time at which virtual time reaches `virtualNs`.
  int64_t WallOf(uint64_t virtualNs) const;
  // A new rate from `wallNs` on, continuous with the old mapping.
  void SetRate(double rate, int64_t wallNs);
  double rate() const { return rate_; }

 private:
  bool started_ = false;
  uint64_t virtualBase_ = 0;
  int64_t wallBase_ = 0;
  double rate_ = 1.0;  // virtual ns per wall ns
};

// A PI controller from the queue level to the clock rate. The measured level
// jumps as the device takes whole buffers, so it is smoothed first; the
// integral learns how far the device's clock is from the host's.
class SoundQueueControl {
 public:
  static constexpr double kMaxNudge = 0.05;  // the picture speed stays within 5%

  explicit SoundQueueControl(double targetSeconds) : target_(targetSeconds) {}
  double target() const { return target_; }
  // The level seen at `wallNs`; returns the rate to use from there on.
  double Update(double queuedSeconds, int64_t wallNs);
  // The device stopped (ran dry, or nothing plays): the next level starts the
  // smoothing afresh. What the integral has learnt about the clocks stays.
  void Restart() { haveLast_ = false; }
  double smoothedLevel() const { return smoothed_; }

 private:
  double target_;
  double smoothed_ = 0;
  double integral_ = 0;
  bool haveLast_ = false;
  int64_t lastWall_ = 0;
};

}  // namespace kinema::host
