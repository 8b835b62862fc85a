// The films that the command line names: every argument that is not an
// option, in order, and for a folder the films in it by the film library's
// rule (film/folder_films.h), the tools' too. Several films are played one
// after the other in one window, each by its own run of the DOS program with
// the same options.
#pragma once

#include <string>
#include <vector>

namespace kinema::host {

struct FilmList {
  std::vector<std::string> films;
  std::vector<std::string> options;  // the DOS options, in their order
  bool several = false;              // more than one film, or a folder: played in turn
  std::vector<std::string> notes;    // what the folders' lists passed over, to be said
};

FilmList FilmsOfCommandLine(int argc, const char* const* argv);

// "KINEMA - FILM.VPK", and " (2/3)" after it when the film is one of several.
std::string FilmTitle(const std::string& film, size_t index, size_t count);

}  // namespace kinema::host
