// What a run says on standard error: its failure, and its notes; and the
// one place where a run's result becomes kinema-tool's exit code.
#pragma once

#include <string>

#include "base/error.h"

namespace kinema::tools {

// "kinema-tool: MESSAGE" on standard error. Nothing is said once a signal
// ends the run (the loops stop with "interrupted" and the run ends with the
// signal's code), nor for an error without a message: one already told.
void Tell(const Error& error);
// The exit code of a run: 0 done, 2 for a bad command line (a Usage error),
// 1 for every other failure, told first. A signal ends a run with 128 + its
// number instead (run/signals.h).
int ExitCode(const Status& status);
// Standard output flushed and closed at the end of a run that ended with
// `exitCode`: where anything written to it did not arrive (a full disk,
// /dev/full), that is told once and the run fails with 1; else `exitCode`.
int CloseStandardOutput(int exitCode);
// A failure that has been told already, of `kind`.
Error Told(ErrorKind kind);
// Tells `error` now, while the run's progress line is still drawn (its
// message stays after it, as it always has), and gives it as told.
Error TellNow(const Error& error);

// The message on a line of its own, unless the run is quiet.
void Note(bool quiet, const std::string& message);

// While it stands, what this thread tells names `film` first ("FILM: ..."),
// unless the message names it already: the messages of a job of many films.
class TellingOf {
 public:
  explicit TellingOf(const std::string& film);
  ~TellingOf();
  TellingOf(const TellingOf&) = delete;
  TellingOf& operator=(const TellingOf&) = delete;

 private:
  const std::string* outer_;
};

}  // namespace kinema::tools
