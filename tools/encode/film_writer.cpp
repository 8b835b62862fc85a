#include "encode/film_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "film/header_writer.h"
#include "film/kinds.h"
#include "film/limits.h"
#include "files/temporary_files.h"
#include "encode/parallel_coder.h"
#include "files/paths.h"
#include "encode/vpk_encoder.h"

namespace kinema::tools {

namespace {

void PutPicture(std::vector<uint8_t>& out, const std::vector<uint16_t>& picture) {
  for (uint16_t pixel : picture) {
    out.push_back(static_cast<uint8_t>(pixel >> 8));
    out.push_back(static_cast<uint8_t>(pixel));
  }
}

static_assert(kMaxVpkStreamBytes == static_cast<size_t>(film::kVpkPictureBytes),
              "the player's read buffer for a VPK frame is as large as a picture");

film::HeaderFields FieldsOf(const FilmLayout& layout, uint32_t frames) {
  film::HeaderFields fields;
  fields.kind = static_cast<film::FileKind>(layout.kind);
  fields.comment = layout.comment;
  fields.width = layout.width;
  fields.height = layout.height;
  fields.audioBytes = layout.audioBytes;
  fields.frameInterval = layout.frameInterval;
  fields.audioFormat = layout.audioFormat;
  fields.frameCount = frames;
  return fields;
}

// A nameless scratch file in the directory of `path` (a file system with room
// for the film), or in the temporary directory where it cannot be made there;
// it goes when it is closed, or when the run ends in any way.
std::FILE* ScratchBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return std::tmpfile();
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

namespace {

struct FiveBits {
  uint8_t of[256];
  constexpr FiveBits() : of() {
    for (int v = 0; v < 256; ++v) of[v] = static_cast<uint8_t>((v * 31 + 127) / 255);
  }
};
constexpr FiveBits kFiveBits;

}  // namespace

uint16_t FilePixelOfRgb(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>(kFiveBits.of[green] << 11 | kFiveBits.of[red] << 6 | kFiveBits.of[blue] << 1);
}

FilmWriter::FilmWriter() = default;

FilmWriter::~FilmWriter() {
  if (file_ != nullptr) std::fclose(file_);
  if (records_ != nullptr) std::fclose(records_);
  if (!finished_ && !temporary_.empty()) RemoveRegistered(temporary_);
}

uint32_t FilmWriter::PictureBytes() const { return film::PictureBytesOf(FieldsOf(layout_, 0)); }

Status FilmWriter::Begin(const std::string& path, const FilmLayout& layout) {
  path_ = path;
  layout_ = layout;
  // Nameless where the file system allows, or a temporary name that keeps
  // the film's extension; the player's own reader judges it as the film at
  // `path` before it is put in place.
  Result<TemporaryFile> temporary = OpenTemporaryBeside(path, "");
  if (!temporary) return temporary.error();
  temporary_ = temporary->path;
  file_ = fdopen(temporary->fd, "wb");
  if (file_ == nullptr) {
    const Error error = Error::Output(path + ": " + std::strerror(errno));
    close(temporary->fd);
    return error;
  }
  if (layout_.kind == film::kVpk) {
    records_ = ScratchBeside(path_);
    if (records_ == nullptr) return Error::Output(path + ": " + std::strerror(errno));
    // The playback loop clears its buffers before frame 0.
    coder_ = std::make_unique<ParallelVpkCoder>(PlayerVpkGeometry(), std::vector<uint16_t>(film::kVpkPictureBytes / 2, 0),
                                                coderThreads_);
    return {};
  }
  // Room for the header; it is written when the frame count is known.
  std::vector<uint8_t> placeholder(film::HeaderLength(FieldsOf(layout_, 0)), 0);
  return WriteBytes(placeholder.data(), placeholder.size());
}

Status FilmWriter::WriteBytes(const void* bytes, size_t count) {
  if (std::fwrite(bytes, 1, count, file_) != count) {
    return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  }
  return {};
}

Status FilmWriter::AddFrame(const std::vector<uint16_t>& picture, const std::vector<uint8_t>& sound) {
  if (poster_.empty()) poster_ = picture;
  std::vector<uint8_t> record;
  if (layout_.kind == film::kVpk) {
    coder_->Add(picture);
    waitingSounds_.push_back(sound);
    ++frames_;
    return TakeStreams(false);
  }
  record.reserve(picture.size() * 2 + sound.size());
  PutPicture(record, picture);
  record.insert(record.end(), sound.begin(), sound.end());
  ++frames_;
  return WriteBytes(record.data(), record.size());
}

Status FilmWriter::TakeStreams(bool all) {
  std::vector<std::vector<uint8_t>> streams;
  coder_->Take(streams, all);
  framesAltered_ = coder_->altered();
  for (const std::vector<uint8_t>& stream : streams) {
    vpkSizes_.push_back(static_cast<uint16_t>(stream.size()));
    codeBytes_ += stream.size();
    const std::vector<uint8_t> sound = std::move(waitingSounds_.front());
    waitingSounds_.pop_front();
    if (std::fwrite(stream.data(), 1, stream.size(), records_) != stream.size() ||
        (!sound.empty() && std::fwrite(sound.data(), 1, sound.size(), records_) != sound.size())) {
      return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
    }
  }
  return {};
}

// The records from the scratch file after the header.
Status FilmWriter::CopyRecords() {
  if (std::fflush(records_) != 0 || std::fseek(records_, 0, SEEK_SET) != 0) {
    return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  }
  std::vector<uint8_t> chunk(1 << 20);
  for (;;) {
    const size_t read = std::fread(chunk.data(), 1, chunk.size(), records_);
    if (read == 0) break;
    KINEMA_TRY(WriteBytes(chunk.data(), read));
  }
  if (std::ferror(records_)) return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  std::fclose(records_);
  records_ = nullptr;
  return {};
}

Status FilmWriter::Close() {
  if (layout_.kind == film::kVpk) KINEMA_TRY(TakeStreams(true));
  if (poster_.empty()) poster_.assign(PictureBytes() / 2, 0);
  const std::vector<uint8_t> header = film::HeaderBytes(FieldsOf(layout_, frames_), poster_, vpkSizes_);
  if (layout_.kind == film::kVpk) {
    KINEMA_TRY(WriteBytes(header.data(), header.size()));
    KINEMA_TRY(CopyRecords());
  } else {
    if (std::fseek(file_, 0, SEEK_SET) != 0) return Error::Output(path_ + ": cannot write: " + std::strerror(errno), path_);
    KINEMA_TRY(WriteBytes(header.data(), header.size()));
  }
  const bool flushed = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) {
    return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  }
  return {};
}

Status FilmWriter::Commit() {
  finished_ = true;  // put in place, or removed
  return PutInPlace(temporary_, path_);
}

}  // namespace kinema::tools
