#include "run/messages.h"

#include <cstdio>

#include "run/signals.h"

namespace kinema::tools {

int Fail(const std::string& message) {
  if (!Interrupted()) std::fprintf(stderr, "kinema-tool: %s\n", message.c_str());
  return 1;
}

void Note(bool quiet, const std::string& message) {
  if (!quiet) std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace kinema::tools
