#include "info/info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "batch/batch.h"
#include "files/output_place.h"
#include "film/kinds.h"
#include "info/json.h"
#include "info/report.h"
#include "options.h"
#include "reader/film.h"
#include "run/messages.h"

namespace kinema::tools {

namespace {

// A film whose header cannot be read: the reason, and what the player says
// of it when it says anything.
Error TellUnreadableFilm(const InfoOptions& options, const FilmReader& reader, const Error& error) {
  const PlayerVerdict said = reader.Verdict();
  if (options.json) {
    const JsonMembers m = {{"file", JsonString(options.film)},
                           {"error", JsonString(error.message())},
                           {"playable", "false"},
                           {"playerMessage", JsonStringOrNull(said.refusal)}};
    std::fputs((JsonObject(m, false) + "\n").c_str(), stdout);
  }
  if (said.refusal.empty()) return error;
  return Error(error.kind(), error.message() + "\n  the player says: " + said.refusal, error.path());
}

}  // namespace

Status RunInfo(const InfoOptions& options) {
  FilmReader reader;
  if (const Status opened = reader.Open(options.film); !opened) {
    return TellUnreadableFilm(options, reader, opened.error());
  }
  const InfoReport report = ReportOf(options.film, reader);
  std::fputs((options.json ? InfoJson(report) : InfoText(report)).c_str(), stdout);
  // A name that gives another kind is a fault of the film as it lies, told
  // after its report.
  return reader.CheckName();
}

namespace {

// What the command line gives.
InfoOptions given;
std::vector<std::string> films;

const std::vector<OptionRow>& Rows() {
  static const std::vector<OptionRow> rows = {
      {"FILM", "",
       "the films (" + film::KindList(film::KindWord::kExtension, " ", " ") +
           "), and folders of films (their films in name order)",
       Into(films), {}, ValueKind::kFilm},
      {"--json", "", "print the same as one JSON object, for scripts", Flag(given.json)},
  };
  return rows;
}

void AddChecks(CLI::App& command) {
  command.footer(
      "Examples:\n  kinema-tool info MOVIE.VPK\n  kinema-tool info --json *.VPK   (several films: a JSON array)\n"
      "  kinema-tool info films/          (a folder's films, in name order)\n"
      "  kinema-tool info GAME.HDI        (the films inside a disk or CD image, with their paths)\n"
      "  kinema-tool info GAME.HDI/MOVIE/OPENING.VPK   (one film inside an image)");
}

// Each film's report in turn (several, or a folder's, as a JSON array); a
// film that cannot be read, or a folder that holds none, is told at once, and
// the run fails once all are reported.
Status Run() {
  bool failed = false;
  bool folder = false;
  std::vector<Result<std::string>> entries;
  for (const std::string& input : films) {
    // A name with a film's extension names a film, as it does for the player,
    // even where it is a directory (which is then refused as no regular file).
    Result<std::vector<std::string>> inside =
        KindOfPath(input) != 0 ? std::vector<std::string>{input} : ExpandInputs({input});
    if (!inside) {
      entries.emplace_back(inside.error());
      continue;
    }
    // A folder's films are named inside it, never as the folder is.
    folder = folder || inside->size() != 1 || inside->front() != input;
    for (std::string& film : *inside) entries.emplace_back(std::move(film));
  }
  const size_t reports = static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(), [](const Result<std::string>& e) { return e.ok(); }));
  std::vector<std::string> read;
  for (const Result<std::string>& entry : entries) {
    if (entry) read.push_back(*entry);
  }
  KINEMA_TRY(RefuseOutputsOverInputs(read, {}));
  const bool array = given.json && (reports > 1 || folder);
  if (array) std::fputs("[\n", stdout);
  size_t reported = 0;
  for (const Result<std::string>& entry : entries) {
    if (!entry) {
      std::fflush(stdout);
      Tell(entry.error());
      failed = true;
      continue;
    }
    if (reported++ > 0) std::fputs(array ? ",\n" : "\n", stdout);
    given.film = *entry;
    std::fflush(stdout);
    if (const Status status = RunInfo(given); !status) {
      Tell(status.error());
      failed = true;
    }
  }
  if (array) std::fputs("]\n", stdout);
  if (failed) return Told(ErrorKind::Input);
  return {};
}

}  // namespace

Command InfoCommand() {
  return {"info", "Show a film's header, its frames and sound, and whether the player plays it", Rows, AddChecks, Run};
}

}  // namespace kinema::tools
