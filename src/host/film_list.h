// The films that the command line names: every argument that is not an
// option, in order, and for a folder the films in it by the film library's
// rule (film/folder_films.h), the tools' too. Several films are played one
// after the other in one window, each by its own run of the DOS program with
// the same options.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace kinema::host {

struct FilmList {
  std::vector<std::string> films;
  std::vector<std::string> options;  // the DOS options, in their order
  bool several = false;              // more than one film, or a folder: played in turn
  std::vector<std::string> notes;    // what the folders' lists passed over, to be said
  std::string refusal;               // a disk image that cannot be read: what is wrong (the player ends with 255)
};

FilmList FilmsOfCommandLine(int argc, const char* const* argv);

// A film inside a disk image ("GAME.HDI/MOVIE/A.VPK") reaches the DOS
// program under its own DOS name (A.VPK, in Shift-JIS), which the machine
// then opens as the path through the image (`dosName` and `hostFile`, as the
// machine's handedName and handedFile): each such argument of `args` (after
// the program's name) is replaced, and `replaced` says which. The error says
// what is wrong with the image, or that the film is not in it.
Status GiveDosNames(std::vector<std::string>& args, std::vector<bool>& replaced, std::string& dosName,
                    std::string& hostFile);

// "KINEMA - FILM.VPK", and " (2/3)" after it when the film is one of several.
std::string FilmTitle(const std::string& film, size_t index, size_t count);

}  // namespace kinema::host
