// What a run says on standard error: its failure, and its notes.
#pragma once

#include <string>

namespace kinema::tools {

// "kinema-tool: MESSAGE" on standard error, and the exit code 1; nothing is
// said once a signal ends the run (the loops stop with "interrupted" and the
// run ends with the signal's code).
int Fail(const std::string& message);
// The message on a line of its own, unless the run is quiet.
void Note(bool quiet, const std::string& message);

}  // namespace kinema::tools
