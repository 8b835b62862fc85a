/*
 * Judges a film by its content and turns a non-empty verdict into one line of text; an empty
 * string means there is nothing to say.
 */
#include "host/kind_hint.h"

#include <cstdio>

#include "film/recognition.h"
#include "film/regular_file.h"

namespace kinema::host {

std::string FilmKindHint(const std::string& film) {
  if (film.empty()) return "";
  std::FILE* file = film::OpenRegularFile(film.c_str());
  if (file == nullptr) return "";
  const std::string hint = film::PlayerKindHint(film::KnowFilm(file, film.c_str()));
  std::fclose(file);
  return hint.empty() ? "" : film + ": " + hint;
}

std::string HintAtFilmKind(const std::string& film) {
  const std::string hint = FilmKindHint(film);
  if (hint.empty()) return "";
  // Standard output goes first, so the hint follows the player's text where both streams share a
  // terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "kinema: hint: %s\n", hint.c_str());
  return hint;
}

}  // namespace kinema::host
