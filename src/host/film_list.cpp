/*
 * Sorts a command line into options and films, and prepares names for the DOS program. Folders and
 * images are expanded in place, so films keep the order of the arguments. Paths into an image are
 * given DOS names in a separate step, which also reports which arguments it changed.
 */
#include "host/film_list.h"

#include <filesystem>
#include <system_error>

#include "dos/app/entry.h"
#include "film/folder_films.h"
#include "film/image_files.h"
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
    const bool image = film::IsImageFile(argv[i]);
    // A name that is neither a film's, an image nor a directory still goes in as a film, so a
    // mistyped one is not lost here.
    if (film::KindOfPath(argv[i]) != film::kNoFile || (!image && !fs::is_directory(argv[i], error))) {
      list.films.emplace_back(argv[i]);
      continue;
    }
    // Set even when the folder or image holds a single film or none.
    list.several = true;
    film::FolderFilms found = film::FilmsOfFolder(argv[i]);
    // Only an image's error becomes the refusal, and the first one stays.
    if (found.image && !found.error.empty() && list.refusal.empty()) {
      list.refusal = std::string(argv[i]) + ": " + found.error;
    }
    for (const film::PassedOver& passed : found.passedOver) list.notes.push_back(film::PassedOverNote(passed));
    list.films.insert(list.films.end(), found.films.begin(), found.films.end());
  }
  if (named > 1) list.several = true;
  return list;
}

Status GiveDosNames(std::vector<std::string>& args, std::vector<bool>& replaced, std::string& dosName,
                    std::string& hostFile) {
  replaced.assign(args.size(), false);
  for (size_t i = 1; i < args.size(); ++i) {
    film::ImagePath split;
    if (IsOption(args[i].c_str()) || !film::SplitImagePath(args[i], split)) continue;
    KINEMA_TRY(film::CheckImagePath(args[i]));
    std::string name = film::DosNameOfFilm(args[i]);
    // Without a DOS name the argument goes on unchanged and its replaced flag stays false.
    if (name.empty()) continue;
    dosName = name;
    hostFile = args[i];
    args[i] = std::move(name);
    replaced[i] = true;
  }
  return {};
}

// "a/b.VPK" at index 1 of 3 gives "KINEMA - b.VPK (2/3)"; a name ending in a slash gives plain
// "KINEMA" before the count.
std::string FilmTitle(const std::string& film, size_t index, size_t count) {
  std::string name = film;
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string title = name.empty() ? "KINEMA" : "KINEMA - " + name;
  if (count > 1) title += " (" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
  return title;
}

}  // namespace kinema::host
