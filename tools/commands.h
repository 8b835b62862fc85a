// The table of kinema-tool's commands, in the order `kinema-tool --help`
// lists them. A new command is a folder of its own and a line here.
#pragma once

#include <vector>

#include "command.h"

namespace kinema::tools {

const std::vector<Command>& Commands();

}  // namespace kinema::tools
