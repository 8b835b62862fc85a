/*
 * Sends a run's failures and notes to standard error through Progress::Say, and turns its final
 * Status into the exit code. A failure told early travels on as an Error with its kind but no
 * message; Tell skips it, so ExitCode still picks the right code without printing twice.
 */
#include "run/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "run/progress.h"
#include "run/signals.h"

namespace kinema::tools {

namespace {

thread_local const std::string* tellingOf = nullptr;

}  // namespace

// Only the address is kept, so `film` must outlive this object. Nested ones restore the outer name
// as they end, innermost first.
TellingOf::TellingOf(const std::string& film) : outer_(tellingOf) { tellingOf = &film; }
TellingOf::~TellingOf() { tellingOf = outer_; }

void Tell(const Error& error) {
  if (Interrupted() || error.message().empty()) return;
  std::string message = error.message();
  if (tellingOf != nullptr && message.rfind(*tellingOf, 0) != 0) message = *tellingOf + ": " + message;
  Progress::Say("kinema-tool: " + message + "\n");
}

int ExitCode(const Status& status) {
  if (status.ok()) return 0;
  Tell(status.error());
  return status.error().kind() == ErrorKind::Usage ? 2 : 1;
}

int CloseStandardOutput(int exitCode) {
  // A write that failed before (a flush on the way) left its reason in
  // errno where nothing has changed it since.
  const bool failedBefore = std::ferror(stdout) != 0;
  const int earlier = errno;
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  int reason = errno;
  if (failedBefore && reason == 0) reason = earlier;
  failed = failedBefore || failed;
  // The close is tried in any case, but its reason counts only when nothing failed earlier.
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    reason = errno;
  }
  if (!failed) return exitCode;
  Tell(Error::Output(std::string("standard output: cannot write") +
                     (reason != 0 ? ": " + std::string(std::strerror(reason)) : ": not all that was written arrived")));
  // A run that had already failed keeps its own code, such as 2.
  return exitCode == 0 ? 1 : exitCode;
}

Error Told(ErrorKind kind) { return Error(kind, {}); }

Error TellNow(const Error& error) {
  Tell(error);
  return Told(error.kind());
}

void Note(bool quiet, const std::string& message) {
  if (!quiet) Progress::Say(message + "\n");
}

}  // namespace kinema::tools
