// The 1 ms tick on counter 0 of the interval timer (vector 8).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kinema {

// The tick's program-wide state, at its program-start values. The tick
// handler shares only tickCount with the loop, changing it by one 16-bit
// increment.
struct TickState {
  uint16_t tickCount = 0;                       // counted up by the tick handler
  InterruptHandler savedTimerVector = nullptr;  // what vector 8 held before StartTickTimer
};

extern TickState tickTimer;

void StartTickTimer(uint16_t periodMs);
void StopTickTimer();

}  // namespace kinema
