// build/kinema: the DOS player over the emulated PC-9821, with the host that
// the host settings choose from the back ends: a window where one is wanted,
// else headless.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "dos/app/entry.h"
#include "host/back_ends.h"
#include "host/endings.h"
#include "host/film_handover.h"
#include "host/film_list.h"
#include "host/host_settings.h"
#include "host/kind_hint.h"
#include "host/program_location.h"
#include "host/refusal_box.h"
#include "host/settings_file.h"
#include "host/usage.h"
#include "host/window_host.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "run/player_run.h"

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

// Standard output flushed and closed at the end: where the player's text did
// not arrive (a full disk, /dev/full), that is said once and the run that
// ended with 0 ends with 1. `failure`: the reason of a write that failed.
int StandardOutputClosed(int exitCode, int failure) {
  errno = 0;
  if (std::fflush(stdout) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  if (std::ferror(stdout) != 0 && failure == 0) failure = EIO;
  errno = 0;
  if (std::fclose(stdout) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  if (failure == 0) return exitCode;
  std::fprintf(stderr, "kinema: standard output: cannot write: %s\n", std::strerror(failure));
  return exitCode == 0 ? 1 : exitCode;
}

// What one run of the DOS program gave: its exit code, or the host's refusal
// to start it (the trace that cannot be made), already said.
struct ProgramRun {
  int exitCode = 0;
  bool hostRefused = false;
};

// One run of the player over a fresh machine (run::RunPlayer), with `host`
// (one of the back ends) behind it, for the command line `given`. The
// settings file is looked at before the first run that names a film; the
// trace is started afresh by the first run and continued by the later ones.
ProgramRun RunProgram(host::PlayerHost& host, const host::HostSettings& settings, const std::vector<std::string>& asGiven,
                      host::SettingsFile& settingsFile, bool& settingsLooked, bool continueTrace) {
  // From the desktop a film known by its content goes under its kind's name;
  // the best view's options go first.
  const host::FilmHandover handover = host::HandOver(asGiven, settings.startedFrom == host::StartedFrom::Desktop,
                                                     settings.view == host::ViewChoice::Best);
  std::vector<std::string> args = handover.args;
  if (!handover.note.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "kinema: %s\n", handover.note.c_str());
  }
  // A film inside a disk image: the player knows it by its DOS name, and a
  // broken image ends the run as a film the player cannot open does.
  const std::vector<std::string> given = args;
  std::vector<bool> dosNamed;
  std::string handedName = handover.dosName;
  std::string handedFile = handover.hostFile;
  if (Status named = host::GiveDosNames(args, dosNamed, handedName, handedFile); !named) {
    std::fflush(stdout);
    std::fprintf(stderr, "kinema: %s\n", named.error().message().c_str());
    return {255, false};
  }
  std::vector<const char*> argv, givenArgv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  for (const std::string& arg : given) givenArgv.push_back(arg.c_str());
  argv.push_back(nullptr);
  givenArgv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  // The host names the film by the path it was given (through the image).
  const std::string film = host::FilmArgument(argc, givenArgv.data());
  // A DOS name is the player's own text (Shift-JIS), not the host's.
  std::vector<std::string> hostStrings;
  for (size_t i = 1; i < args.size(); ++i) hostStrings.push_back(dosNamed[i] ? given[i] : args[i]);
  hostStrings.push_back(settings.settingsPath);
  // KINEMA.INI beside the program in the build tree, in ~/.config/kinema/ once installed.
  const std::string programPath =
      host::PlayerProgramPath(host::ProgramFile(argv[0]), host::BuildDirectory(), GetEnvironment);
  hostStrings.push_back(programPath);
  host.SetHostStrings(std::move(hostStrings));
  host.parts().NameFilm(film);
  std::FILE* trace = nullptr;
  if (!settings.tracePath.empty()) {
    trace = std::fopen(settings.tracePath.c_str(), continueTrace ? "a" : "w");
    if (trace == nullptr) {
      return {Refuse(Error(ErrorKind::Usage, settings.tracePath + ": " + std::strerror(errno), settings.tracePath)),
              true};
    }
  }
  auto before = [&](machine::Machine& pc) {
    pc.programPath = programPath;
    pc.settingsPath = settings.settingsPath;
    pc.handedName = handedName;
    pc.handedFile = handedFile;
    if (trace != nullptr) pc.trace().ToFile(trace, true);
    for (const host::ScriptedKey& key : settings.keys) pc.keyboard().ScheduleKey(key.timeNs, key.scanCode);
    // The settings file is read only when a film is named.
    if (!settingsLooked && !film.empty()) {
      settingsLooked = true;
      settingsFile.Prepare(SettingsPath());
    }
    if (!settingsFile.copyPath().empty()) pc.settingsPath = settingsFile.copyPath();
  };
  auto after = [&](machine::Machine& pc) {
    pc.trace().Flush();
    host.CheckEndings(pc);  // the trace's last lines, written only now
  };
  const run::PlayerRun run = run::RunPlayer(settings.machine, host, args, before, after);
  if (run.halted) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", run.haltReason.c_str());
  }
  if (run.exitCode != 0) {
    const std::string hint = host::HintAtFilmKind(film);
    // From the desktop nobody reads standard error: the refusal is shown too.
    const host::EndingWatch& endings = host.parts().endings;
    if (settings.startedFrom == host::StartedFrom::Desktop && settings.video == host::VideoOutput::Window &&
        !endings.closed() && endings.signal() == 0 && !endings.outputFailed()) {
      const std::string shown = handover.hostFile.empty() ? film : handover.hostFile;
      host::ShowRefusalBox(host::kRefusalBoxTitle, host::RefusalText(shown, host.parts().console.LastLine(), hint),
                           host::kRefusalBoxSeconds);
    }
  }
  if (argc <= 1) {
    std::fflush(stdout);
    std::fputs(host::kHelpPointer, stderr);
  }
  return {run.exitCode, false};
}

// The end of the whole run: the sound plays out, the window goes, and the
// exit code is the program's unless an ending from outside decides it.
int FinishRun(host::PlayerHost& host, const host::HostSettings& settings, int exitCode) {
  (void)host.Finish();  // a failure is said, and the endings keep it for the exit code
  if (!settings.captureDir.empty()) {
    std::fprintf(stderr, "kinema: %d screen captures in %s\n", host.parts().capture.written(),
                 settings.captureDir.c_str());
  }
  return StandardOutputClosed(RunExitCode(exitCode, host.parts().endings), host.parts().console.failure());
}

// Several films (or a folder): the DOS program runs once for each, with the
// same options, one after the other in the same window. A film that ends, or
// that Alt+Right leads out, is followed by the next; Alt+Left goes back to the
// one before (the first starts again). A film the player refuses is skipped.
// The exit code is the first failure's, else the last film's.
int PlayInTurn(host::PlayerHost& host, const host::HostSettings& settings, const char* program, const host::FilmList& list) {
  host::SettingsFile settingsFile;
  bool settingsLooked = false;
  int failure = 0, last = 0, step = 1;
  const size_t count = list.films.size();
  bool traceStarted = false;
  for (size_t i = 0; i < count;) {
    host.StartFilm(i, host::FilmTitle(list.films[i], i, count));
    std::vector<std::string> args = {program};
    args.insert(args.end(), list.options.begin(), list.options.end());
    args.push_back(list.films[i]);
    ProgramRun run = RunProgram(host, settings, args, settingsFile, settingsLooked, traceStarted);
    if (run.hostRefused) return run.exitCode;
    traceStarted = true;
    const host::EndingWatch& endings = host.parts().endings;
    if (host.filmStep() != 0) step = host.filmStep();
    if (run.exitCode != 0 && host.filmStep() == 0) {
      if (failure == 0) failure = run.exitCode;
      std::fflush(stdout);
      std::fprintf(stderr, "kinema: %s (%zu/%zu) is skipped: the player refuses it\n", list.films[i].c_str(), i + 1,
                   count);
    } else {
      last = run.exitCode;
      if (host.filmStep() == 0) step = 1;
    }
    if (endings.closed() || endings.signal() != 0 || endings.outputFailed()) break;
    if (step < 0 && i == 0) {
      step = 1;  // back from the first film: it starts again
      continue;
    }
    i = step < 0 ? i - 1 : i + 1;
  }
  return FinishRun(host, settings, failure != 0 ? failure : last);
}

int Play(host::PlayerHost& host, const host::HostSettings& settings, int argc, char** argv) {
  host::FilmList list = host::FilmsOfCommandLine(argc, argv);
  for (const std::string& note : list.notes) std::fprintf(stderr, "kinema: %s\n", note.c_str());
  if (!list.refusal.empty()) {
    std::fprintf(stderr, "kinema: %s\n", list.refusal.c_str());
    return 255;
  }
  if (list.several && !list.films.empty()) return PlayInTurn(host, settings, argv[0], list);
  host::SettingsFile settingsFile;
  bool settingsLooked = false;
  ProgramRun run = RunProgram(host, settings, std::vector<std::string>(argv, argv + argc), settingsFile,
                              settingsLooked, false);
  if (run.hostRefused) return run.exitCode;
  return FinishRun(host, settings, run.exitCode);
}

}  // namespace
}  // namespace kinema

int main(int argc, char** argv) {
  using namespace kinema;
  // A standard stream that was never open (`>&-`) is opened on /dev/null, so
  // that no file the player opens (the trace, the WAV) takes its number and
  // gets the console's text.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
  if (auto code = host::AnswerHostCommandLine(argc, argv, stdout)) return *code;
  // INT, TERM, HUP and QUIT lead the player out through its quit path too.
  host::CatchEndingSignals();
  host::HostSettings settings;
  if (host::TakeDesktopWord(argc, argv)) settings.startedFrom = host::StartedFrom::Desktop;
  const char* video = GetEnvironment("KINEMA_VIDEO");
  bool displayReachable = (video == nullptr || *video == '\0') && host::DisplayReachable();
  if (Status read = host::ReadHostSettings(settings, displayReachable, GetEnvironment); !read) return Refuse(read.error());

  host::FilmList list = host::FilmsOfCommandLine(argc, argv);
  std::string title = list.several && !list.films.empty() ? host::FilmTitle(list.films[0], 0, list.films.size())
                                                          : host::WindowTitle(argc, argv);
  Result<std::unique_ptr<host::PlayerHost>> opened = host::BackEndFor(settings.video).open(settings, title);
  if (!opened) return Refuse(opened.error());
  return Play(**opened, settings, argc, argv);
}
