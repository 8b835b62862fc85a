// How many threads a command may run: the cores this process may use, or
// the count --threads gives.
#pragma once

namespace kinema::tools {

// The cores the process's affinity mask allows (at least 1).
unsigned AvailableCores();

// `given` when it is not 0, else AvailableCores().
unsigned ThreadsOrCores(unsigned given);

}  // namespace kinema::tools
