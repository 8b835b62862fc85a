#include "machine/interval_timer.h"

namespace kinema::machine {

IntervalTimer::IntervalTimer(Machine& machine) : machine_(machine) {}

}  // namespace kinema::machine
