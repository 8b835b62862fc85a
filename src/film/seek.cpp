/*
 * Moves a stream by unsigned 64-bit offsets: SeekTo and SeekBy differ only in the origin they hand
 * to Seek, which picks the platform's 64-bit call.
 */
#include "film/seek.h"

#include <sys/types.h>

#include <limits>
#include <type_traits>

namespace kinema::film {

namespace {

bool Seek(std::FILE* file, uint64_t offset, int whence) {
#if defined(_WIN32)
  if (offset > static_cast<uint64_t>(std::numeric_limits<long long>::max())) return false;
  return _fseeki64(file, static_cast<long long>(offset), whence) == 0;
#else
  static_assert(std::is_signed_v<off_t> && sizeof(off_t) >= 8, "files are reached by 64-bit offsets");
  // A larger offset would turn negative in the cast below, so it is refused before the stream is
  // touched.
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

}  // namespace

bool SeekTo(std::FILE* file, uint64_t offset) { return Seek(file, offset, SEEK_SET); }

bool SeekBy(std::FILE* file, uint64_t count) { return Seek(file, count, SEEK_CUR); }

}  // namespace kinema::film
