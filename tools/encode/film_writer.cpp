/*
 * Writes a film to a temporary file and then moves it onto its target path. Begin opens the files,
 * pictures and sounds arrive in frame order, Close assembles the film and Commit puts it in place.
 * Sounds wait in a scratch file of their own. VPK pictures pass through a parallel coder into a
 * second scratch file, and Close writes the header and then interleaves both. For the other kinds,
 * pictures go straight into the film with gaps for the sound, and Close fills the gaps and then
 * the header space reserved at the front.
 */
#include "encode/film_writer.h"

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
#include "encode/scratch.h"
#include "encode/vpk_encoder.h"

namespace kinema::tools {

namespace {

// High byte first whatever the host's order: pixel 0x1234 becomes 0x12, 0x34.
void PutPicture(std::vector<uint8_t>& out, const std::vector<uint16_t>& picture) {
  for (uint16_t pixel : picture) {
    out.push_back(static_cast<uint8_t>(pixel >> 8));
    out.push_back(static_cast<uint8_t>(pixel));
  }
}

// At 128 x 120 pixels of two bytes the limit is 30720, which also fits the 16 bits vpkSizes_ keeps
// for a stream's length.
static_assert(kMaxVpkStreamBytes == static_cast<size_t>(film::kVpkPictureBytes),
              "the player's read buffer for a VPK frame is as large as a picture");

// Callers that need only lengths pass 0 frames; Close alone passes the real count.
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

}  // namespace

// Defined here, like the destructor, because the header only declares ParallelVpkCoder and
// unique_ptr needs the complete type to delete it.
FilmWriter::FilmWriter() = default;

// The streams are closed while buffers_ still exists, since fclose may flush from those buffers.
FilmWriter::~FilmWriter() {
  if (file_ != nullptr) std::fclose(file_);
  if (records_ != nullptr) std::fclose(records_);
  if (sounds_ != nullptr) std::fclose(sounds_);
  if (!finished_ && !temporary_.empty()) RemoveRegistered(temporary_);
}

void FilmWriter::Buffer(std::FILE* file) {
  // Growing buffers_ moves the inner vectors but not their heap storage, so pointers given to
  // earlier streams stay valid.
  std::vector<char>& buffer = buffers_.emplace_back(size_t{1} << 20);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
}

uint32_t FilmWriter::PictureBytes() const { return film::PictureBytesOf(FieldsOf(layout_, 0)); }

Status FilmWriter::Begin(const std::string& path, const FilmLayout& layout) {
  path_ = path;
  layout_ = layout;
  // Nameless where the file system allows, or a temporary name that keeps
  // the film's extension; the player's own reader judges it as the film at
  // `path` before it is put in place.
  const TemporaryFile temporary = KINEMA_TRY(OpenTemporaryBeside(path, ""));
  temporary_ = temporary.path;
  file_ = fdopen(temporary.fd, "wb");
  if (file_ == nullptr) {
    // The message is built before close, which may change errno. Until fdopen succeeds, the
    // descriptor has to be closed by hand.
    const Error error = Error::Output(path + ": " + std::strerror(errno));
    close(temporary.fd);
    return error;
  }
  Buffer(file_);
  if (layout_.audioBytes != 0) {
    sounds_ = ScratchBeside(temporary_);
    if (sounds_ == nullptr) return Error::Output(path + ": " + std::strerror(errno));
    Buffer(sounds_);
  }
  if (layout_.kind == film::kVpk) {
    records_ = ScratchBeside(path_);
    if (records_ == nullptr) return Error::Output(path + ": " + std::strerror(errno));
    Buffer(records_);
    // The playback loop clears its buffers before frame 0.
    coder_ = std::make_unique<ParallelVpkCoder>(PlayerVpkGeometry(), std::vector<uint16_t>(film::kVpkPictureBytes / 2, 0),
                                                coderThreads_);
    // Nothing goes into file_ yet: a VPK header holds a size for each frame, so where the records
    // start is unknown until Close.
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

Status FilmWriter::AddPicture(std::vector<uint16_t> picture) {
  // The first picture is the poster unless SetPoster has already given one; a later SetPoster
  // still replaces it.
  if (poster_.empty()) poster_ = picture;
  ++frames_;
  if (layout_.kind == film::kVpk) {
    coder_->Add(std::move(picture));
    return TakeStreams(false);
  }
  // The sound's place stays empty until Close fills it.
  std::vector<uint8_t> record;
  record.reserve(picture.size() * 2 + layout_.audioBytes);
  PutPicture(record, picture);
  record.resize(record.size() + layout_.audioBytes, 0);
  return WriteBytes(record.data(), record.size());
}

// Touches only the sound file and its byte count, which AddPicture leaves alone, so the two may
// run on different threads. The exact size matters because sounds are later found by position
// alone.
Status FilmWriter::AddSound(const std::vector<uint8_t>& sound) {
  if (sound.size() != layout_.audioBytes) {
    return Error::Output(path_ + ": a frame's sound of " + std::to_string(sound.size()) + " bytes, not " +
                         std::to_string(layout_.audioBytes));
  }
  // Without sound, sounds_ is null and must not reach fwrite.
  if (sound.empty()) return {};
  if (std::fwrite(sound.data(), 1, sound.size(), sounds_) != sound.size()) {
    return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  }
  soundBytes_ += sound.size();
  return {};
}

Status FilmWriter::TakeStreams(bool all) {
  std::vector<std::vector<uint8_t>> streams;
  coder_->Take(streams, all);
  // Assigned, not added: the coder's count is taken as a running total.
  framesAltered_ = coder_->altered();
  for (const std::vector<uint8_t>& stream : streams) {
    vpkSizes_.push_back(static_cast<uint16_t>(stream.size()));
    codeBytes_ += stream.size();
    if (std::fwrite(stream.data(), 1, stream.size(), records_) != stream.size()) {
      return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
    }
  }
  return {};
}

namespace {

// A stream switched from writing to reading needs a flush or seek between. Null counts as success,
// so a film without sound passes.
bool Rewound(std::FILE* file) { return file == nullptr || (std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0); }

}  // namespace

// The records after the header: each frame's code stream from its scratch
// file, then its sound.
Status FilmWriter::CopyRecords() {
  if (!Rewound(records_) || !Rewound(sounds_)) return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  // Room for the largest 16-bit size plus one sound, so one buffer serves every record.
  std::vector<uint8_t> record(size_t{UINT16_MAX} + layout_.audioBytes);
  for (const uint16_t size : vpkSizes_) {
    const size_t length = size + size_t{layout_.audioBytes};
    if (std::fread(record.data(), 1, size, records_) != size ||
        (sounds_ != nullptr && std::fread(record.data() + size, 1, layout_.audioBytes, sounds_) != layout_.audioBytes)) {
      return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
    }
    KINEMA_TRY(WriteBytes(record.data(), length));
  }
  // Cleared so that the destructor doesn't close it again.
  std::fclose(records_);
  records_ = nullptr;
  return {};
}

// Each frame's sound into its place in its record, the pictures written.
Status FilmWriter::PlaceSounds() {
  if (sounds_ == nullptr) return {};
  // pwrite bypasses the stdio buffer, so the pictures must be flushed first; zeros still buffered
  // would later overwrite the sounds.
  if (std::fflush(file_) != 0 || !Rewound(sounds_)) return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  const uint64_t header = film::HeaderLength(FieldsOf(layout_, 0)), record = PictureBytes() + uint64_t{layout_.audioBytes};
  std::vector<uint8_t> sound(layout_.audioBytes);
  for (uint64_t frame = 0; frame < frames_; ++frame) {
    // With 30720-byte pictures and 1000-byte sounds, frame 2's sound lies 2 * 31720 + 30720 =
    // 94160 bytes after the header.
    const off_t at = static_cast<off_t>(header + frame * record + PictureBytes());
    if (std::fread(sound.data(), 1, sound.size(), sounds_) != sound.size() ||
        pwrite(fileno(file_), sound.data(), sound.size(), at) != static_cast<ssize_t>(sound.size())) {
      return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
    }
  }
  return {};
}

// Call once all pictures and sounds are in. The remaining streams are taken first, because the
// header needs every size.
Status FilmWriter::Close() {
  if (layout_.kind == film::kVpk) KINEMA_TRY(TakeStreams(true));
  // With 1000 bytes a frame, 9000 bytes for 10 pictures is refused as the sound of 9 frames. The
  // product is 64-bit so that long films don't wrap.
  if (soundBytes_ != uint64_t{frames_} * layout_.audioBytes) {
    return Error::Output(path_ + ": the sound of " + std::to_string(soundBytes_ / std::max(1u, layout_.audioBytes)) +
                         " frames for " + std::to_string(frames_) + " pictures");
  }
  // Only a film with neither pictures nor a set poster gets here; its poster is all zeros.
  if (poster_.empty()) poster_.assign(PictureBytes() / 2, 0);
  const std::vector<uint8_t> header = film::HeaderBytes(FieldsOf(layout_, frames_), poster_, vpkSizes_);
  if (layout_.kind == film::kVpk) {
    KINEMA_TRY(WriteBytes(header.data(), header.size()));
    KINEMA_TRY(CopyRecords());
  } else {
    KINEMA_TRY(PlaceSounds());
    // Back over the placeholder, which was sized from the same layout, so the header ends where
    // the first picture begins.
    if (std::fseek(file_, 0, SEEK_SET) != 0) return Error::Output(path_ + ": cannot write: " + std::strerror(errno), path_);
    KINEMA_TRY(WriteBytes(header.data(), header.size()));
  }
  // fflush comes first, as fsync covers only what has left the stdio buffer. The stream is then
  // closed even if either failed.
  const bool flushed = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) {
    return Error::Output(path_ + ": cannot write: " + std::strerror(errno));
  }
  return {};
}

// Needs a successful Close before it; between the two, a caller can examine the film through
// temporaryPath().
Status FilmWriter::Commit() {
  finished_ = true;  // put in place, or removed
  return PutInPlace(temporary_, path_);
}

}  // namespace kinema::tools
