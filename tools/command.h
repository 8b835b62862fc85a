// A command of kinema-tool, as the table of commands (commands.h) holds it:
// its name, its summary, the function that gives its subcommand its
// arguments, options and footer, and the run that follows a parsed command
// line. A command keeps what its options were given itself.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/error.h"

namespace kinema::tools {

struct Command {
  const char* name;
  std::string summary;                    // its line in `kinema-tool --help`
  void (*addOptions)(CLI::App& command);  // its arguments, options, checks and footer
  Status (*run)();                        // the run's result, which main turns into the exit code
};

}  // namespace kinema::tools
