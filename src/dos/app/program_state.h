// Every program-wide record back to its value at program start, so that the
// program can run again in the same process (tests, fuzzing). On DOS each run
// was a fresh load of the program; this does what the loader did.
#pragma once

namespace kinema {

void ResetProgramState();

}  // namespace kinema
