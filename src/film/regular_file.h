// Opening a file that is read as a whole file (a film, a settings file)
// without waiting on it: a FIFO, a device or a directory of that name is
// refused at once instead of blocking the open or being read forever. A path
// that goes on inside a disk image ("GAME.HDI/MOVIE/A.VPK") opens the file
// inside (film/image_files.h).
#pragma once

#include <cstdint>
#include <cstdio>

namespace kinema::film {

// Opens `path` for reading ("rb"). Null when it cannot be opened or is not a
// regular file (errno is then ENOENT and the like, or EISDIR for a directory,
// or ENODEV for a FIFO, a socket or a device); `notRegular` tells the second
// case apart.
std::FILE* OpenRegularFile(const char* path, bool* notRegular = nullptr);

// The size in bytes of a file that OpenRegularFile opened (a file inside an
// image has no descriptor of its own); false when it cannot be had.
bool SizeOfOpenFile(std::FILE* file, uint64_t& size);

}  // namespace kinema::film
