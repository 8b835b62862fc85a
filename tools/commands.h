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

}  // namespace kinema::tools
