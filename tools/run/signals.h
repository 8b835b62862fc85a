// How a tool's run ends on a signal.
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE end the run at once with 128 +
// the signal's number, as shells report it, from a thread of its own, after
// what the temporary-file registry holds (files/temporary_files.h) is
// removed; so however busy the other threads are, nothing half-written stays.
// A run that returns from main removes what is still registered too.
// SIGXFSZ is ignored: a write over the file-size limit then fails like one
// on a full disk, and is told.
#pragma once

#include <string>

namespace kinema::tools {

// Installs the signal handlers and the exit hook. Call once, early in main.
void CatchInterrupts();
// Removes what the run made and ends it with `code` at once, from any thread.
[[noreturn]] void RemoveRunOutputsAndExit(int code);
// After `seconds` (SIGALRM) the run ends as on a signal, but with `message`
// on standard error and exit code 1.
void EndAfter(unsigned seconds, std::string message);
// A signal has asked the run to end (the loops stop at the next frame).
bool Interrupted();
// The signal that ended the run, 0 while none has.
int InterruptSignal();

}  // namespace kinema::tools
