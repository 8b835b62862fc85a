// What is made from the commands' tables of options (options.h) at build
// time, so that it cannot drift from --help: the bash completion script and
// the manual page's option lists.
#pragma once

#include <string>

#include "base/error.h"

namespace kinema::tools {

// The bash completion script of kinema-tool: its commands, each command's
// options, the values of the options that take only some, and films, files
// or folders where an argument or option names one.
std::string CompletionScript();

// The manual page `page` (troff) with every line `.\" options of COMMAND`
// replaced by the list of that command's options.
Result<std::string> ManualWithOptions(const std::string& page);

}  // namespace kinema::tools
