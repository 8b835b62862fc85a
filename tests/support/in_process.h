// The whole program run in this process on a fresh emulated machine: quicker
// than a process for the many-run tables, with the trace at hand.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine_config.h"

namespace kinema::testing {

struct InProcessRun {
  int exitCode = -1;
  std::string console;  // Shift-JIS bytes
  std::string trace;    // only when asked for
  bool halted = false;  // the machine stopped a wait that nothing could end
  std::string haltReason;
};

struct InProcessOptions {
  machine::MachineConfig config;
  std::vector<std::pair<uint64_t, uint8_t>> keys;  // (ns, scan code)
  bool trace = false;
  std::string settingsPath = "/nonexistent/KINEMA.INI";
};

// argv[0] is supplied; `args` are the command line after it.
InProcessRun RunInProcess(const std::vector<std::string>& args, const InProcessOptions& options = {});

}  // namespace kinema::testing
