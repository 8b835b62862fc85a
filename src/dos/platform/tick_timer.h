// The 1 ms tick on counter 0 of the interval timer (vector 8).
#pragma once

#include <cstdint>

namespace kinema {

extern uint16_t tickCount;  // counted up by the tick handler

void StartTickTimer(uint16_t periodMs);
void StopTickTimer();

}  // namespace kinema
