/*
 * Splits the command line into options and films, with a folder replaced by the films directly
 * inside it, and builds a title for each film.
 */
#include "host/film_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dos/app/entry.h"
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
    std::error_code error;
    // A path that doesn't exist or can't be examined gives false here, so it stays in the list as
    // a film.
    if (!fs::is_directory(argv[i], error)) {
      list.films.emplace_back(argv[i]);
      continue;
    }
    // Set even when the folder holds one film or none.
    list.several = true;
    std::vector<std::string> inFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error)) {
      const std::string path = entry.path().string();
      if (entry.is_regular_file(error) && film::KindOfPath(path.c_str()) != film::kNoFile) inFolder.push_back(path);
    }
    // Directory iteration has no set order. Sorting stays within the folder, so the arguments keep
    // the order they were typed in.
    std::sort(inFolder.begin(), inFolder.end());
    list.films.insert(list.films.end(), inFolder.begin(), inFolder.end());
  }
  if (named > 1) list.several = true;
  return list;
}

std::string FilmTitle(const std::string& film, size_t index, size_t count) {
  std::string name = film;
  // Cuts at either kind of slash: "films/A.VDT" with index 1 of 3 becomes "KINEMA - A.VDT (2/3)".
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string title = name.empty() ? "KINEMA" : "KINEMA - " + name;
  if (count > 1) title += " (" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
  return title;
}

}  // namespace kinema::host
