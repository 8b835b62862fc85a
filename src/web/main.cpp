// The web page's player: one run of the DOS player over the emulated PC-9821
// for each film the page hands over, with the web host behind it.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dos/app/entry.h"
#include "dos/app/program_state.h"
#include "machine/machine.h"
#include "web/page_calls.h"
#include "web/refusal.h"
#include "web/web_host.h"

extern "C" {

// Plays with the DOS command line `arguments` (one argument a line, the film
// last, written by the page into the in-memory file system) and returns the
// program's exit code. `settingsPath`: the settings file, or empty.
EMSCRIPTEN_KEEPALIVE int kinema_run(const char* arguments, const char* settingsPath) {
  using namespace kinema;
  std::vector<std::string> words{"KINEMA.EXE"};
  std::string line;
  for (const char* p = arguments; *p != '\0'; ++p) {
    if (*p != '\n') {
      line += *p;
      continue;
    }
    words.push_back(line);
    line.clear();
  }
  if (!line.empty()) words.push_back(line);
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  ResetProgramState();  // each film starts as a fresh DOS program
  machine::MachineConfig config;
  config.clock = machine::ClockMode::Realtime;
  web::WebHost host;
  if (!words.empty()) host.NameFilm(words.back());  // the page names the film last
  machine::Machine pc(config, host);
  pc.settingsPath = settingsPath;
  machine::ScopedMachine attach(pc);
  int exitCode;
  try {
    exitCode = RunKinema(static_cast<int>(words.size()), argv.data());
  } catch (const machine::MachineHalt& halt) {
    std::fprintf(stderr, "%s\n", halt.what());
    exitCode = halt.exitCode;
  }
  // The page says why in English, where the picture was; a film left by the
  // person (another chosen, the page left) ends with 0.
  if (exitCode != 0 && words.size() > 1) {
    const std::string& film = words.back();
    const size_t slash = film.find_last_of('/');
    web::PageRefused(web::RefusalText(film, slash == std::string::npos ? film : film.substr(slash + 1), exitCode).c_str());
  }
  return exitCode;
}

}  // extern "C"
