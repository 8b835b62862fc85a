#include "host/film_list.h"

#include <filesystem>
#include <system_error>

#include "dos/app/entry.h"
#include "film/folder_films.h"
#include "film/kinds.h"

namespace kinema::host {

namespace fs = std::filesystem;

FilmList FilmsOfCommandLine(int argc, const char* const* argv) {
  FilmList list;
  size_t named = 0;
  for (int i = 1; i < argc; ++i) {
    if (IsOption(argv[i])) {
      list.options.emplace_back(argv[i]);
      continue;
    }
    ++named;
    // A name with a film's extension names a film, even a directory's (which
    // the player then does not find), as it does for the tools.
    std::error_code error;
    if (film::KindOfPath(argv[i]) != film::kNoFile || !fs::is_directory(argv[i], error)) {
      list.films.emplace_back(argv[i]);
      continue;
    }
    list.several = true;
    film::FolderFilms found = film::FilmsOfFolder(argv[i]);
    for (const film::PassedOver& passed : found.passedOver) list.notes.push_back(film::PassedOverNote(passed));
    list.films.insert(list.films.end(), found.films.begin(), found.films.end());
  }
  if (named > 1) list.several = true;
  return list;
}

std::string FilmTitle(const std::string& film, size_t index, size_t count) {
  std::string name = film;
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string title = name.empty() ? "KINEMA" : "KINEMA - " + name;
  if (count > 1) title += " (" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
  return title;
}

}  // namespace kinema::host
