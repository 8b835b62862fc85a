#include "run/messages.h"

#include <cstdio>

#include "run/signals.h"

namespace kinema::tools {

void Tell(const Error& error) {
  if (!Interrupted() && !error.message().empty()) std::fprintf(stderr, "kinema-tool: %s\n", error.message().c_str());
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
  if (!quiet) std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace kinema::tools
