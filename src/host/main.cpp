// build/kinema: the DOS player over the emulated PC-9821, with the host that
// the host settings choose: a window where one is wanted, else headless.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "dos/app/entry.h"
#include "host/endings.h"
#include "host/headless_host.h"
#include "host/host_settings.h"
#include "host/program_location.h"
#include "host/settings_file.h"
#include "host/usage.h"
#include "host/window_host.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"

namespace kinema {
namespace {

const char* GetEnvironment(const char* name) { return std::getenv(name); }

// The one place where the host's errors become exit codes: a host output that
// could not be written, or else a host setting that cannot be had (a bad
// value, the window that cannot be opened, the trace that cannot be made).
int ExitCodeOf(const Error& error) {
  switch (error.kind()) {
    case ErrorKind::Output:
      return host::kOutputFailedExitCode;
    case ErrorKind::Usage:
    case ErrorKind::Input:
    case ErrorKind::Resource:
      break;
  }
  return 2;
}

// Says why the host cannot start, and ends with the code of its kind.
int Refuse(const Error& error) {
  std::fprintf(stderr, "kinema: %s\n", error.message().c_str());
  return ExitCodeOf(error);
}

// The exit code of a run from the program's own and the endings the host
// watched: 128 + N after signal N, an output that failed, else the program's
// (the DOS 0 and 255, or the machine's halt).
int RunExitCode(int programCode, const host::EndingWatch& endings) {
  if (endings.signal() != 0) return 128 + endings.signal();
  if (endings.outputFailure()) return ExitCodeOf(*endings.outputFailure());
  return programCode;
}

// One run of the player over the machine, with `host` (a HeadlessHost or a
// WindowHost) behind it.
template <typename SiblingHost>
int Play(SiblingHost& host, const host::HostSettings& settings, int argc, char** argv) {
  std::vector<std::string> hostStrings(argv + 1, argv + argc);
  hostStrings.push_back(settings.settingsPath);
  machine::Machine pc(settings.machine, host);
  // KINEMA.INI beside the program in the build tree, in ~/.config/kinema/ once installed.
  pc.programPath = host::PlayerProgramPath(host::ProgramFile(argv[0]), host::BuildDirectory(), GetEnvironment);
  pc.settingsPath = settings.settingsPath;
  hostStrings.push_back(pc.programPath);
  host.SetHostStrings(std::move(hostStrings));
  host.parts().film = host::FilmArgument(argc, argv);
  if (!settings.tracePath.empty()) {
    std::FILE* trace = std::fopen(settings.tracePath.c_str(), "w");
    if (trace == nullptr) {
      return Refuse(Error(ErrorKind::Usage, settings.tracePath + ": " + std::strerror(errno), settings.tracePath));
    }
    pc.trace().ToFile(trace, true);
  }
  for (const host::ScriptedKey& key : settings.keys) pc.keyboard().ScheduleKey(key.timeNs, key.scanCode);

  machine::ScopedMachine attach(pc);
  // The settings file is read only when a film is named.
  host::SettingsFile settingsFile;
  if (!host::FilmArgument(argc, argv).empty()) settingsFile.Prepare(SettingsPath());
  if (!settingsFile.copyPath().empty()) pc.settingsPath = settingsFile.copyPath();
  int exitCode;
  try {
    exitCode = RunKinema(argc, argv);
  } catch (const machine::MachineHalt& halt) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", halt.what());
    exitCode = halt.exitCode;
  }
  pc.trace().Flush();
  host.CheckEndings(pc);  // the trace's last lines, written only now
  (void)host.Finish();  // a failure is said, and the endings keep it for the exit code
  if (!settings.captureDir.empty()) {
    std::fprintf(stderr, "kinema: %d screen captures in %s\n", host.parts().capture.written(),
                 settings.captureDir.c_str());
  }
  return RunExitCode(exitCode, host.parts().endings);
}

}  // namespace
}  // namespace kinema

int main(int argc, char** argv) {
  using namespace kinema;
  if (auto code = host::AnswerHostCommandLine(argc, argv, stdout)) return *code;
  // INT, TERM, HUP and QUIT lead the player out through its quit path too.
  host::CatchEndingSignals();
  host::HostSettings settings;
  const char* video = GetEnvironment("KINEMA_VIDEO");
  bool displayReachable = (video == nullptr || *video == '\0') && host::DisplayReachable();
  if (Status read = host::ReadHostSettings(settings, displayReachable, GetEnvironment); !read) return Refuse(read.error());

  if (settings.video == host::VideoOutput::None) {
    host::HeadlessHost headless(settings);
    return Play(headless, settings, argc, argv);
  }
  host::WindowHost window(settings, host::WindowTitle(argc, argv));
  if (Status opened = window.Open(); !opened) return Refuse(opened.error());
  return Play(window, settings, argc, argv);
}
