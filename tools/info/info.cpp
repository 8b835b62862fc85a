#include "info/info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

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
      {"FILM", "", "the films (.VDT .V16 .VPK .SVD .SVX)", Into(films), {}, ValueKind::kFilm},
      {"--json", "", "print the same as one JSON object, for scripts", Flag(given.json)},
  };
  return rows;
}

void AddChecks(CLI::App& command) {
  command.footer("Examples:\n  kinema-tool info MOVIE.VPK\n  kinema-tool info --json *.VPK   (several films: a JSON array)");
}

// Each film's report in turn (several as a JSON array); a film that cannot
// be read is told at once, and the run fails once all are reported.
Status Run() {
  bool failed = false;
  const bool array = given.json && films.size() > 1;
  if (array) std::fputs("[\n", stdout);
  for (size_t i = 0; i < films.size(); ++i) {
    if (i > 0) std::fputs(array ? ",\n" : "\n", stdout);
    given.film = films[i];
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
