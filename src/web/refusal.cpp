/*
 * Words the reason why a film did not play by examining the file again after the run. A hint at
 * the film's kind wins over the reason found in its header, and the bare exit code serves when
 * neither gives any words.
 */
#include "web/refusal.h"

#include <cstdio>

#include "film/header_reader.h"
#include "film/kinds.h"
#include "film/recognition.h"
#include "film/refusal_words.h"
#include "film/regular_file.h"

namespace kinema::web {

std::string RefusalText(const std::string& path, const std::string& name, int exitCode) {
  std::string hint;
  if (std::FILE* file = film::OpenRegularFile(path.c_str())) {
    hint = film::PlayerKindHint(film::KnowFilm(file, path.c_str()));
    std::fclose(file);
  }
  std::string why;
  if (hint.empty()) {
    film::Header header;
    // CheckEntry sees only a header that ReadFilm accepted, so the earlier reason is the one told.
    film::Reason reason = film::ReadFilm(path.c_str(), header);
    if (reason == film::Reason::kNone) reason = film::CheckEntry(header);
    // A header that names no kind leaves the path to decide it.
    const film::FileKind kind = header.kind != film::kNoFile ? header.kind : film::KindOfPath(path.c_str());
    why = film::ReasonWords(reason, kind, header);
  }
  std::string text = "KINEMA cannot play " + name + ": ";
  if (!hint.empty()) return text + hint + ".";
  if (!why.empty()) return text + why + ".";
  if (exitCode == 255) return text + "the player refuses it (its message is below).";
  return text + "the player stopped with exit code " + std::to_string(exitCode) + " (its message is below).";
}

}  // namespace kinema::web
