// build/kinema-tool: info, export, encode and thumbnail for KINEMA's films.
// main reads the command line and runs the one command it names.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commands.h"
#include "film/kinds.h"
#include "kinema_version.h"
#include "run/messages.h"
#include "run/signals.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// What an exception that no command caught says it failed at.
kinema::Error ErrorOfException(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return kinema::Error::Resource("out of memory");
  } catch (const std::system_error& e) {
    return kinema::Error::Resource(std::string("the system refused: ") + e.what());
  } catch (const std::exception& e) {
    return kinema::Error::Resource(std::string("failed: ") + e.what());
  } catch (...) {
    return kinema::Error::Resource("failed");
  }
}

// An exception that escapes a thread other than main's ends the run here
// as main would end it: told, what the run made removed, exit code 1.
[[noreturn]] void OnTerminate() {
  using namespace kinema::tools;
  const std::exception_ptr thrown = std::current_exception();
  Tell(thrown ? ErrorOfException(thrown) : kinema::Error::Resource("failed"));
  RemoveRunOutputsAndExit(1);
}

}  // namespace

namespace {

// A standard stream that was never open (`>&-`) is opened on /dev/null, so
// that no file the run opens takes its number and gets what is meant for it.
void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

int Main(int argc, char** argv) {
  using namespace kinema::tools;
  OpenMissingStandardStreams();
  // Before anything is made: a signal that comes at once still removes it.
  CatchInterrupts();
  // What the run prints is written at its end (or as it fills), where a
  // write that fails tells its reason (run/messages.h).
  static char printed[1 << 16];
  if (isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, printed, _IOFBF, sizeof printed);
  std::set_terminate(OnTerminate);
  // glibc reserves 64 MiB of address space for each thread's own heap; the
  // threads share four, so a run on many cores fits an address-space limit.
  mallopt(M_ARENA_MAX, 4);
  av_log_set_level(AV_LOG_FATAL);  // the tools say what went wrong themselves
  CLI::App app{"kinema-tool: look into, export and make KINEMA films (" +
               kinema::film::KindList(kinema::film::KindWord::kName, ", ", ", ") + ")"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("kinema-tool ") + kinema::kVersion, "print the version and exit");
  app.footer("Run `kinema-tool COMMAND --help` for the options and examples of each command.\n"
             "- is standard output for export and thumbnail, standard input for encode:\n"
             "  kinema-tool export MOVIE.VPK - --format mkv | mpv -\n"
             "  ffmpeg -i clip.webm -f nut - | kinema-tool encode - -o CLIP.VPK\n"
             "Exit codes: 0 done, 1 failed (the reason on standard error), 2 bad command line,\n"
             "128+N ended by signal N (130 Ctrl-C, 143 SIGTERM); what the run had started is removed.");

  std::vector<std::pair<const Command*, CLI::App*>> subcommands;
  for (const Command& command : Commands()) {
    CLI::App* subcommand = app.add_subcommand(command.name, command.summary);
    AddOptions(*subcommand, command.options());
    command.addChecks(*subcommand);
    subcommands.emplace_back(&command, subcommand);
  }
  // The first word that is not an option stands in the command's place;
  // without one, an option that is not kinema-tool's own is said as such.
  const char* stray = nullptr;
  bool named = false;
  for (int i = 1; i < argc && !named; ++i) {
    const std::string word = argv[i];
    if (word == "--") {  // what follows is no command
      if (stray == nullptr) stray = argv[i];
      break;
    }
    if (word[0] != '-') {
      if (FindCommand(word) == nullptr) return ExitCode(UnknownCommand(word));
      named = true;
    } else if (stray == nullptr && word != "-h" && word != "--help" && word != "--version") {
      stray = argv[i];
    }
  }
  if (!named && stray != nullptr) return ExitCode(UnknownOption(stray));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    for (const auto& [command, subcommand] : subcommands) {
      if (subcommand->parsed()) return ExitCode(RefusedByParser(e.what(), command->name));
    }
    return ExitCode(named ? RefusedByParser(e.what(), "") : NoCommand());
  }
  for (const auto& [command, subcommand] : subcommands) {
    if (!subcommand->parsed()) continue;
    try {
      return ExitCode(command->run());
    } catch (...) {
      return ExitCode(ErrorOfException(std::current_exception()));
    }
  }
  return ExitCode(Told(kinema::ErrorKind::Usage));
}

}  // namespace

int main(int argc, char** argv) { return kinema::tools::CloseStandardOutput(Main(argc, argv)); }
