/*
 * Words a run's messages for standard error and turns its Status into an exit code. ExitCode and
 * TellNow speak through Tell, which skips errors without a message, so one made by Told can travel
 * up without being said twice.
 */
#include "run/messages.h"

#include <cstdio>

#include "run/progress.h"
#include "run/signals.h"

namespace kinema::tools {

namespace {

thread_local const std::string* tellingOf = nullptr;

}  // namespace

// Keeps only a pointer, so `film` must outlive this object; scopes nest through outer_.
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

Error Told(ErrorKind kind) { return Error(kind, {}); }

Error TellNow(const Error& error) {
  Tell(error);
  return Told(error.kind());
}

void Note(bool quiet, const std::string& message) {
  if (!quiet) Progress::Say(message + "\n");
}

}  // namespace kinema::tools
