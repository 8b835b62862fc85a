// The table of kinema-tool's commands, in the order `kinema-tool --help`
// lists them. A new command is a folder of its own and a line here.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "command.h"

namespace kinema::tools {

const std::vector<Command>& Commands();

// The command that `name` names, or null.
const Command* FindCommand(const std::string& name);
// The Usage error for a word in the command's place that names no command,
// with the nearest command where one is a slip of a letter or two away.
Error UnknownCommand(const std::string& name);
// The Usage error for a command line that names no command.
Error NoCommand();
// The Usage error for an option of kinema-tool's own that it does not have,
// given before any command.
Error UnknownOption(const std::string& option);
// The Usage error for what the argument parser refused (`said`, in its own
// words) in the command line of `command` (empty: kinema-tool's own).
Error RefusedByParser(const std::string& said, const std::string& command);

}  // namespace kinema::tools
