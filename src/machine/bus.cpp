/*
 * Keeps virtual time: the next event is the minimum over the timed devices, which catch up in
 * registration order.
 */
#include "machine/bus.h"

#include <algorithm>

namespace kinema::machine {

uint64_t Bus::NextEventTime() const {
  uint64_t next = kNever;
  for (const TimedDevice* device : timed_) next = std::min(next, device->NextEventTime());
  return next;
}

void Bus::AdvanceTo(uint64_t t) {
  if (t > now_) now_ = t;
  for (TimedDevice* device : timed_) device->AdvanceTo(now_);
}

}  // namespace kinema::machine
