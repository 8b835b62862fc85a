/*
 * Opens the film by its path, has its content recognised and prints the resulting hint, ending
 * silently when there is no name, file or hint.
 */
#include "host/kind_hint.h"

#include <cstdio>

#include "film/recognition.h"
#include "film/regular_file.h"

namespace kinema::host {

void HintAtFilmKind(const std::string& film) {
  if (film.empty()) return;
  std::FILE* file = film::OpenRegularFile(film.c_str());
  if (file == nullptr) return;
  const std::string hint = film::PlayerKindHint(film::KnowFilm(file, film.c_str()));
  std::fclose(file);
  if (hint.empty()) return;
  // Buffered standard output goes out first, so that the hint comes after it.
  std::fflush(stdout);
  std::fprintf(stderr, "kinema: hint: %s: %s\n", film.c_str(), hint.c_str());
}

}  // namespace kinema::host
