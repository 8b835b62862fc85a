// kinema-tool info: a film's header, its frames and sound, and whether the
// player plays it, as text or as JSON.
#pragma once

#include <string>

#include "command.h"

namespace kinema::tools {

struct InfoOptions {
  std::string film;
  bool json = false;
};
// One film's report on standard output: 0 done, 1 failed (the reason on
// standard error, and in the JSON where asked).
int RunInfo(const InfoOptions& options);

Command InfoCommand();

}  // namespace kinema::tools
