// The films of a folder, one rule for the player and the tools alike: each
// regular file whose name's extension names a kind, and each regular file
// whose first bytes name one (a film known by its content), taken in name
// order. Whatever else bears a film's name (a FIFO, a device, a folder
// named X.VDT) is passed over, and the caller says so.
#pragma once

#include <string>
#include <vector>

namespace kinema::film {

struct PassedOver {
  std::string path;
  std::string what;  // "a FIFO", "a device", "a folder", "a socket", or why it cannot be looked at
};

struct FolderFilms {
  std::vector<std::string> films;        // in name order (byte order of the paths)
  std::vector<PassedOver> passedOver;    // in name order
  std::string error;                     // "" once the folder was read, else why it could not be
  bool image = false;                    // the folder is a disk image (film/image_files.h)
};

// The films of `folder`, or of the disk image `folder` names (its films
// in every folder inside it, as paths through it). The files are looked at without waiting on any of
// them: a FIFO's open never blocks, and only regular files are read.
FolderFilms FilmsOfFolder(const std::string& folder);

// "DIR/P.VPK is passed over: a FIFO, not a film file".
std::string PassedOverNote(const PassedOver& passed);

}  // namespace kinema::film
