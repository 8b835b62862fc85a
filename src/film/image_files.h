// Paths that go on inside a disk image, on the host's files: "GAME.HDI",
// "GAME.HDI/MOVIE/OPENING.VPK". The image is read through its file
// descriptor (pread); a file inside is a stdio stream that reads from the
// image as it goes, so that every reader of films takes it as it takes a file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "film/disk_image.h"

namespace kinema::film {

// The host file `path` read with pread; an error names it.
Result<SourcePtr> OpenSourceFile(const std::string& path);

// Where a path goes into an image: its leading part that is a regular file,
// and the rest after it.
struct ImagePath {
  std::string image;
  std::string inner;  // empty for the image itself
};
// True when a leading part of `path` (not the whole of it) is a regular file.
bool SplitImagePath(const std::string& path, ImagePath& out);
// Whether `path` is a regular file with an image kind's extension that does
// not begin as a film does.
bool IsImageFile(const std::string& path);

Result<std::unique_ptr<DiskImage>> OpenImage(const std::string& imagePath);
// The file inside an image as a stream opened for reading ("rb").
Result<std::FILE*> OpenInImage(const ImagePath& path);
// What opening `path` gives when it goes into an image: the error that stops
// it, or success when it does not go into one or the file is there.
Status CheckImagePath(const std::string& path);

// The films inside an image (the files whose extension names a film kind),
// in path order, as paths through the image ("GAME.HDI/MOVIE/A.VPK").
struct ImageFilm {
  std::string path;     // the host path through the image
  std::string dosName;  // the film's own name as DOS gives it (Shift-JIS)
  std::string inner;    // the path inside the image (UTF-8)
  uint64_t size = 0;
};
Result<std::vector<ImageFilm>> FilmsInImage(const std::string& imagePath);

// The film inside an image at `path` as the DOS program names it: its DOS
// name, which the host hands the program for `path` (HostFileOf). Empty when
// `path` does not go into an image (or the film is not there).
std::string DosNameOfFilm(const std::string& path);

}  // namespace kinema::film
