// build/kinema: the DOS player over the emulated PC-9821.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dos/app/entry.h"
#include "host/endings.h"
#include "host/front_end.h"
#include "host/host_settings.h"
#include "host/program_location.h"
#include "host/usage.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"

namespace {

const char* GetEnvironment(const char* name) { return std::getenv(name); }

}  // namespace

int main(int argc, char** argv) {
  using namespace kinema;
  if (auto code = host::AnswerHostCommandLine(argc, argv, stdout)) return *code;
  // INT, TERM, HUP and QUIT lead the player out through its quit path too.
  host::CatchEndingSignals();
  host::HostSettings settings;
  const char* video = GetEnvironment("KINEMA_VIDEO");
  bool displayReachable = (video == nullptr || *video == '\0') && host::DisplayReachable();
  if (auto error = host::ReadHostSettings(settings, displayReachable, GetEnvironment)) {
    std::fprintf(stderr, "kinema: %s\n", error->c_str());
    return 2;
  }

  host::FrontEnd front(settings, host::WindowTitle(argc, argv));
  std::string error;
  if (!front.Open(&error)) {
    std::fprintf(stderr, "kinema: %s\n", error.c_str());
    return 2;
  }
  std::vector<std::string> hostStrings(argv + 1, argv + argc);
  hostStrings.push_back(settings.settingsPath);
  machine::Machine pc(settings.machine, &front);
  // KINEMA.INI beside the program in the build tree, in ~/.config/kinema/ once installed.
  pc.programPath = host::PlayerProgramPath(host::ProgramFile(argv[0]), host::BuildDirectory(), GetEnvironment);
  pc.settingsPath = settings.settingsPath;
  hostStrings.push_back(pc.programPath);
  front.SetHostStrings(std::move(hostStrings));
  if (!settings.tracePath.empty()) {
    std::FILE* trace = std::fopen(settings.tracePath.c_str(), "w");
    if (trace == nullptr) {
      std::perror(("kinema: " + settings.tracePath).c_str());
      return 2;
    }
    pc.trace().ToFile(trace, true);
  }
  for (const host::ScriptedKey& key : settings.keys) pc.keyboard().ScheduleKey(key.timeNs, key.scanCode);

  machine::ScopedMachine attach(pc);
  int exitCode;
  try {
    exitCode = RunKinema(argc, argv);
  } catch (const machine::MachineHalt& halt) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", halt.what());
    exitCode = halt.exitCode;
  }
  pc.trace().Flush();
  front.CheckEndings(pc);  // the trace's last lines, written only now
  front.Finish();
  if (!settings.captureDir.empty()) {
    std::fprintf(stderr, "kinema: %d screen captures in %s\n", front.capturesWritten(), settings.captureDir.c_str());
  }
  return front.ExitCode(exitCode);
}
