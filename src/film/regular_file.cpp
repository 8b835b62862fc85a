#include "film/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "film/image_files.h"

namespace kinema::film {

std::FILE* OpenRegularFile(const char* path, bool* notRegular) {
  if (notRegular != nullptr) *notRegular = false;
  // O_NONBLOCK: the open of a FIFO with no writer returns at once.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && (errno == ENOTDIR || errno == ENOENT)) {
    // A path that goes on inside a disk image (some file systems, the web
    // page's among them, say ENOENT for it).
    ImagePath split;
    if (!SplitImagePath(path, split)) return nullptr;
    auto opened = OpenInImage(split);
    if (!opened) {
      errno = ENOENT;
      return nullptr;
    }
    return *opened;
  }
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    close(fd);
    if (notRegular != nullptr) *notRegular = true;
    errno = error;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

bool SizeOfOpenFile(std::FILE* file, uint64_t& size) {
  const int fd = fileno(file);
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  const off_t at = ftello(file);
  if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  if (fseeko(file, at, SEEK_SET) != 0 || end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

}  // namespace kinema::film
