// A command of kinema-tool, as the table of commands (commands.h) holds it:
// its name, its summary, its table of options (options.h), the function that
// gives its subcommand the checks between options and its footer, and the
// run that follows a parsed command line. A command keeps what its options
// were given itself.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "base/error.h"
#include "options.h"

namespace kinema::tools {

struct Command {
  const char* name;
  std::string summary;                    // its line in `kinema-tool --help`
  const std::vector<OptionRow>& (*options)();  // its arguments and options
  void (*addChecks)(CLI::App& command);        // the checks between its options, and its footer
  Status (*run)();                        // the run's result, which main turns into the exit code
};

}  // namespace kinema::tools
