// One run of the player: the DOS program's records back to their start, a
// fresh emulated PC-9821 behind the given host, the program run on it for a
// command line, and the machine's halt (a wait that nothing can end, a run
// past its time limit, a host that leads the program out for good) turned
// into the run's end. Every host, the fuzz harness, the sync measurement and
// the tests run the player through this one function, so each run of it is
// what a fresh load of the DOS program was: nothing carries over from one
// film to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/machine_config.h"

namespace kinema::run {

struct PlayerRun {
  int exitCode = 0;
  bool halted = false;     // the machine stopped the run
  std::string haltReason;  // then its words ("kinema: ..."), for the caller to say
  uint64_t endTime = 0;    // emulated time at the end, in nanoseconds
};

// What a caller does to the machine while it is attached: before the program
// starts (its trace, its keys, where it finds its files) and after it ended
// (the trace's last lines, the host's look at the endings).
using MachineStep = std::function<void(machine::Machine&)>;

// Runs the program for `args` (args[0] the program's path) on a new machine
// of `config` behind `host`.
PlayerRun RunPlayer(const machine::MachineConfig& config, machine::Host& host, const std::vector<std::string>& args,
                    const MachineStep& before = {}, const MachineStep& after = {});

}  // namespace kinema::run
