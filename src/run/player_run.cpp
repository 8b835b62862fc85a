#include "run/player_run.h"

#include "dos/app/entry.h"
#include "dos/app/program_state.h"

namespace kinema::run {

PlayerRun RunPlayer(const machine::MachineConfig& config, machine::Host& host, const std::vector<std::string>& args,
                    const MachineStep& before, const MachineStep& after) {
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  PlayerRun run;
  // As the DOS loader gave each run a fresh program: every record at its
  // start value, before the run and again after it, while its machine is
  // still there (its memory and its file handed back).
  ResetProgramState();
  {
    machine::Machine pc(config, host);
    machine::ScopedMachine attach(pc);
    if (before) before(pc);
    try {
      run.exitCode = RunKinema(static_cast<int>(args.size()), argv.data());
    } catch (const machine::MachineHalt& halt) {
      run.halted = true;
      run.haltReason = halt.what();
      run.exitCode = halt.exitCode;
    }
    run.endTime = pc.now();
    if (after) after(pc);
    ResetProgramState();
  }
  return run;
}

}  // namespace kinema::run
