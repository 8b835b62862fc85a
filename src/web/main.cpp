// The web page's player: one run of the DOS player over the emulated PC-9821
// for each film the page hands over, with the web host behind it.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "film/image_files.h"
#include "machine/machine.h"
#include "run/player_run.h"
#include "web/page_calls.h"
#include "web/refusal.h"
#include "web/web_host.h"

extern "C" {

// The films inside the disk or CD image at `path` (written by the page into
// the in-memory file system), one a line: the path inside (UTF-8); a line
// that starts with "!" and says what is wrong with the image; or "?" when the
// file is no image (a film that bears a raw disk's name).
EMSCRIPTEN_KEEPALIVE const char* kinema_image_films(const char* path) {
  static std::string listing;
  listing.clear();
  if (!kinema::film::IsImageFile(path)) return "?";
  auto films = kinema::film::FilmsInImage(path);
  if (!films) {
    listing = "!" + films.error().message();
    return listing.c_str();
  }
  for (const kinema::film::ImageFilm& film : *films) listing += film.inner + "\n";
  return listing.c_str();
}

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
  // A film inside a disk image reaches the DOS program under its own DOS
  // name, which opens the film inside the image.
  const std::string named = words.back();
  std::string handedName, handedFile;
  film::ImagePath split;
  if (words.size() > 1 && film::SplitImagePath(words.back(), split)) {
    if (Status opened = film::CheckImagePath(words.back()); !opened) {
      std::fprintf(stderr, "kinema: %s\n", opened.error().message().c_str());
      return 255;
    }
    handedName = film::DosNameOfFilm(words.back());
    handedFile = words.back();
    words.back() = handedName;
  }
  machine::MachineConfig config;
  config.clock = machine::ClockMode::Realtime;
  web::WebHost host;
  host.NameFilm(named);  // the page names the film last
  // Each film starts as a fresh DOS program on a fresh machine.
  const run::PlayerRun run =
      run::RunPlayer(config, host, words, [&](machine::Machine& pc) {
        pc.settingsPath = settingsPath;
        pc.handedName = handedName;
        pc.handedFile = handedFile;
      });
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
