// The web page's player: one run of the DOS player over the emulated PC-9821
// for each film the page hands over, with the web host behind it.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "run/player_run.h"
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
  machine::MachineConfig config;
  config.clock = machine::ClockMode::Realtime;
  web::WebHost host;
  if (!words.empty()) host.NameFilm(words.back());  // the page names the film last
  // Each film starts as a fresh DOS program on a fresh machine.
  const run::PlayerRun run =
      run::RunPlayer(config, host, words, [settingsPath](machine::Machine& pc) { pc.settingsPath = settingsPath; });
  if (run.halted) std::fprintf(stderr, "%s\n", run.haltReason.c_str());
  // The page says why in English, where the picture was; a film left by the
  // person (another chosen, the page left) ends with 0.
  if (run.exitCode != 0 && words.size() > 1) {
    const std::string& film = words.back();
    const size_t slash = film.find_last_of('/');
    web::PageRefused(
        web::RefusalText(film, slash == std::string::npos ? film : film.substr(slash + 1), run.exitCode).c_str());
  }
  return run.exitCode;
}

}  // extern "C"
