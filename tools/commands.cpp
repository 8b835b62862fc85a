#include "commands.h"

#include "encode/encode.h"
#include "export/export.h"
#include "info/info.h"
#include "thumbnail/thumbnail.h"

namespace kinema::tools {

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {InfoCommand(), ExportCommand(), EncodeCommand(), ThumbnailCommand()};
  return commands;
}

}  // namespace kinema::tools
