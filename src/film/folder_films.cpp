/*
 * Collects the paths of films from either a disk image or a real folder. An image is handed whole
 * to FilmsInImage; a folder is listed, sorted, and each path is then judged by its extension, its
 * file type and, where the extension says nothing, its first bytes. Results, rejected names and a
 * failure all come back in one FolderFilms, and PassedOverNote words a rejected name for display.
 */
#include "film/folder_films.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "film/image_files.h"
#include "film/kinds.h"
#include "film/recognition.h"
#include "film/regular_file.h"

namespace kinema::film {

namespace {

namespace fs = std::filesystem;

// What a file that is not a regular one is, by its mode.
const char* WhatIsNotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// A regular file without a film's extension is a film when its first bytes
// name a kind.
bool KnownByContent(const std::string& path) {
  // A file that cannot be opened counts as no film and is not reported.
  std::FILE* file = OpenRegularFile(path.c_str());
  if (file == nullptr) return false;
  const KindVerdict verdict = KnowFilm(file, path.c_str());
  std::fclose(file);
  return verdict.kind != kNoFile;
}

}  // namespace

FolderFilms FilmsOfFolder(const std::string& folder) {
  FolderFilms result;
  if (IsImageFile(folder)) {
    // A disk image: the films in every folder inside it, in path order.
    auto inside = FilmsInImage(folder);
    if (!inside) {
      const std::string& message = inside.error().message();
      const std::string named = folder + ": ";
      // The image's path is cut from the front of the message, so error holds the reason alone, as
      // it does for a folder.
      result.error = message.rfind(named, 0) == 0 ? message.substr(named.size()) : message;
      result.image = true;
      return result;
    }
    for (const ImageFilm& film : *inside) result.films.push_back(film.path);
    result.image = true;
    return result;
  }
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  std::vector<std::string> paths;
  for (; !error && it != end; it.increment(error)) paths.push_back(it->path().string());
  // A failure partway through the listing also ends here, so a partial list is never returned as
  // films.
  if (error) {
    result.error = error.message();
    return result;
  }
  // Directory iteration has no defined order; sorting gives the same result on each run.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    const bool named = KindOfPath(path.c_str()) != kNoFile;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      if (named) result.passedOver.push_back({path, std::string("cannot be looked at: ") + std::strerror(errno)});
      continue;
    }
    // Checked before KnownByContent, so only a path seen as a regular file is opened there.
    // Without a film's extension, anything else is skipped silently.
    if (!S_ISREG(st.st_mode)) {
      if (named) result.passedOver.push_back({path, WhatIsNotRegular(st.st_mode)});
      continue;
    }
    if (named || KnownByContent(path)) result.films.push_back(path);
  }
  return result;
}

std::string PassedOverNote(const PassedOver& passed) {
  // Relies on the wording in FilmsOfFolder: a reason starting with "cannot" is already complete,
  // while "a FIFO" gets the ending.
  const bool why = passed.what.rfind("cannot", 0) == 0;
  return passed.path + " is passed over: " + passed.what + (why ? "" : ", not a film file");
}

}  // namespace kinema::film
