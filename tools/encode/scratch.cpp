/*
 * Opens nameless temporary files, by O_TMPFILE near the film first, then by std::tmpfile.
 */
#include "encode/scratch.h"

#include <fcntl.h>
#include <unistd.h>

namespace kinema::tools {

std::FILE* ScratchBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  // `film.mkv` gives `.`, `/film.mkv` gives `/` and `out/film.mkv` gives `out`.
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return std::tmpfile();
  std::FILE* file = fdopen(fd, "w+b");
  // fdopen takes the descriptor over only when it succeeds.
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace kinema::tools
