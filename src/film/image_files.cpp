/*
 * Resolves paths that continue past a regular file into a disk image, and presents the file found
 * there as an ordinary stdio stream. SplitImagePath cuts the path where the image ends, OpenImage
 * opens the image over a pread-based source, and OpenInImage looks up the inner path and wraps its
 * source with fopencookie. The functions that check, list and name films build on these. Nothing
 * is cached between calls, so each one opens the image afresh.
 */
#include "film/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "film/cp932.h"
#include "film/kinds.h"

namespace kinema::film {

namespace {

// Owns the descriptor and closes it on destruction, so copying is deleted: two copies would close
// the same number twice. The size is the one measured at opening and is not refreshed.
class FdSource : public RandomSource {
 public:
  FdSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FdSource() override { close(fd_); }
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* bytes, size_t count) override {
    if (!Inside(offset, count, size_)) return false;
    auto* out = static_cast<char*>(bytes);
    // pread may return fewer bytes than asked, so the loop goes on until the count is met. A
    // return of 0 means that the file has shrunk since its size was taken; it counts as failure,
    // and the buffer may then be partly filled.
    while (count > 0) {
      const ssize_t got = pread(fd_, out, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<uint64_t>(got);
      count -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

bool IsRegular(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Shown(const std::string& text) { return IsUtf8(text) ? text : Cp932ToUtf8(text); }

// The stream of a file inside an image.
struct Stream {
  SourcePtr file;
  uint64_t position = 0;
};

// Cuts the request to what is left: at position 990 of 1000, a request for 4096 takes 10 bytes,
// and the next call returns 0, which stdio takes as the end of the file. The position moves only
// after a successful read.
ssize_t StreamRead(void* cookie, char* buffer, size_t size) {
  auto* s = static_cast<Stream*>(cookie);
  const uint64_t total = s->file->Size();
  if (s->position >= total) return 0;
  const size_t take = static_cast<size_t>(std::min<uint64_t>(size, total - s->position));
  if (!s->file->ReadAt(s->position, buffer, take)) {
    errno = EIO;
    return -1;
  }
  s->position += take;
  return static_cast<ssize_t>(take);
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<Stream*>(cookie);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->position)
                                                             : static_cast<int64_t>(s->file->Size());
  // An unknown whence has fallen into the SEEK_END branch above, so it must be turned away before
  // the base is used. A target past the end is accepted; StreamRead then returns 0 there.
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  const int64_t to = base + *offset;
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  s->position = static_cast<uint64_t>(to);
  *offset = to;
  return 0;
}

int StreamClose(void* cookie) {
  delete static_cast<Stream*>(cookie);
  return 0;
}

}  // namespace

Result<SourcePtr> OpenSourceFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type check
  // that follows then rejects it. The check uses the descriptor, not the path, so it concerns the
  // very file that was opened.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Error::FromErrno(ErrorKind::Input, "cannot open", path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Error::Input(path + ": not a regular file", path);
  }
  return SourcePtr(std::make_shared<FdSource>(fd, static_cast<uint64_t>(st.st_size)));
}

bool SplitImagePath(const std::string& path, ImagePath& out) {
  // Tries each leading part in turn, from position 1 so that the slash of an absolute path gives
  // no empty prefix. For "GAME.HDI/MOVIE/A.VPK" the first prefix, "GAME.HDI", is a regular file,
  // and "MOVIE/A.VPK" becomes the inner path. `out` is meaningful only when the result is true,
  // since "GAME.HDI/" fills it and still returns false.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) continue;
    if (!S_ISREG(st.st_mode)) return false;
    out.image = prefix;
    out.inner = path.substr(slash + 1);
    return !out.inner.empty();
  }
  return false;
}

bool IsImageFile(const std::string& path) {
  if (!IsImageName(path) || !IsRegular(path)) return false;
  // A film may bear a raw disk's name (.BIN, .IMG): one that begins as a
  // film does is a film.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // When the contents cannot be looked at, the extension alone decides.
  if (file == nullptr) return true;
  char head[6] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  const bool film = (got >= 3 && (std::memcmp(head, kSivMagic, 3) == 0 || std::memcmp(head, kSjvMagic, 3) == 0)) ||
                    (got >= 6 && std::memcmp(head, kVpkMagic, 6) == 0);
  return !film;
}

Result<std::unique_ptr<DiskImage>> OpenImage(const std::string& imagePath) {
  auto source = OpenSourceFile(imagePath);
  if (!source) return source.error();
  const size_t slash = imagePath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : imagePath.substr(0, slash + 1);
  // The callback resolves a CUE sheet's data files beside the sheet: for "/d/GAME.CUE" the folder
  // is "/d/". It captures `folder` by reference, so it must not be called after OpenImage returns.
  return DiskImage::Open(*source, Shown(imagePath), [&](const std::string& name) -> Result<SourcePtr> {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "..") {
      return Error::Input("its CUE sheet names a data file outside its folder");
    }
    return OpenSourceFile(folder + name);
  });
}

Result<std::FILE*> OpenInImage(const ImagePath& path) {
  auto image = OpenImage(path.image);
  if (!image) return image.error();
  auto found = (*image)->Find(path.inner);
  if (!found) return found.error();
  auto file = (*image)->OpenFile(*found);
  if (!file) return file.error();
  // The image object is destroyed when this function returns; the stream keeps only the file's
  // shared source. From here fclose frees the Stream through StreamClose, but a failed fopencookie
  // never calls that, hence the delete below.
  auto* stream = new Stream{*file, 0};
  std::FILE* opened = fopencookie(stream, "rb", cookie_io_functions_t{StreamRead, nullptr, StreamSeek, StreamClose});
  if (opened == nullptr) {
    delete stream;
    return Error::Resource("no memory for a stream of " + Shown(path.image + "/" + path.inner));
  }
  return opened;
}

Status CheckImagePath(const std::string& path) {
  ImagePath split;
  if (!SplitImagePath(path, split)) return {};
  auto opened = OpenInImage(split);
  if (!opened) return opened.error();
  std::fclose(*opened);
  return {};
}

Result<std::vector<ImageFilm>> FilmsInImage(const std::string& imagePath) {
  auto image = OpenImage(imagePath);
  if (!image) return image.error();
  auto files = (*image)->Files();
  if (!files) return files.error();
  std::vector<ImageFilm> films;
  for (const ImageFile& file : *files) {
    if (KindOfPath(file.path.c_str()) == kNoFile) continue;
    // The path is joined so that SplitImagePath can take it apart again.
    films.push_back({imagePath + "/" + file.path, file.dosName, file.path, file.size});
  }
  return films;
}

std::string DosNameOfFilm(const std::string& path) {
  ImagePath split;
  if (!SplitImagePath(path, split)) return {};
  auto image = OpenImage(split.image);
  if (!image) return {};
  auto found = (*image)->Find(split.inner);
  return found ? found->dosName : std::string();
}

}  // namespace kinema::film
