/*
 * Runs the player once inside the test process and gathers its results. The arguments get a
 * program name in front, the callback applies the options to the machine, and the outcome is
 * copied out after RunPlayer returns.
 */
#include "support/in_process.h"

#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "run/player_run.h"
#include "support/captured_machine.h"

namespace kinema::testing {

InProcessRun RunInProcess(const std::vector<std::string>& args, const InProcessOptions& options) {
  InProcessRun run;
  ConsoleRecorder host;
  std::vector<std::string> argv = {"KINEMA.EXE"};
  argv.insert(argv.end(), args.begin(), args.end());
  const kinema::run::PlayerRun played = kinema::run::RunPlayer(options.config, host, argv, [&](machine::Machine& pc) {
    pc.settingsPath = options.settingsPath;
    // The trace goes straight into the result, so `run` must outlive the machine's tracing.
    if (options.trace) pc.trace().ToString(&run.trace);
    for (const auto& [time, scan] : options.keys) pc.keyboard().ScheduleKey(time, scan);
  });
  run.exitCode = played.exitCode;
  run.halted = played.halted;
  run.haltReason = played.haltReason;
  run.console = host.text;
  return run;
}

}  // namespace kinema::testing
