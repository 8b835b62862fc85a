/*
 * Runs the program's entry point against a private machine and gathers exit code, console and
 * trace. A halt of the machine arrives as an exception and becomes part of the result.
 */
#include "support/in_process.h"

#include "dos/app/entry.h"
#include "dos/app/program_state.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "support/captured_machine.h"

namespace kinema::testing {

InProcessRun RunInProcess(const std::vector<std::string>& args, const InProcessOptions& options) {
  InProcessRun run;
  ConsoleRecorder host;
  machine::Machine pc(options.config, host);
  pc.settingsPath = options.settingsPath;
  if (options.trace) pc.trace().ToString(&run.trace);
  for (const auto& [time, scan] : options.keys) pc.keyboard().ScheduleKey(time, scan);
  // The pointers borrow from `args`, which outlives the call.
  std::vector<const char*> argv = {"KINEMA.EXE"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  machine::ScopedMachine attach(pc);
  // Reset on both sides of the run, also after a halt, since program state outlives a single call.
  ResetProgramState();
  try {
    run.exitCode = RunKinema(static_cast<int>(argv.size()), argv.data());
  } catch (const machine::MachineHalt& halt) {
    run.halted = true;
    run.haltReason = halt.what();
    run.exitCode = halt.exitCode;
  }
  ResetProgramState();
  run.console = host.text;
  return run;
}

}  // namespace kinema::testing
