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
// One film's report on standard output; a film that cannot be read is
// said in the JSON too, where asked.
Status RunInfo(const InfoOptions& options);

Command InfoCommand();

}  // namespace kinema::tools
