// Writing films: a temporary file for the target (files/temporary_files.h),
// put in place only when the whole film is written, so a failure leaves
// nothing half-written.
// Frames go to the file as they are made: a VPK film's records, which follow
// a size table as long as the film, wait in a nameless scratch file beside it
// until the table is written, so that no film is held in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "film/kinds.h"
#include "film/limits.h"

namespace kinema::tools {

class ParallelVpkCoder;

struct FilmLayout {
  uint16_t kind = 0;        // FileKind
  std::string comment;      // Shift-JIS, no line feed
  uint16_t width = film::kVpkPictureWidth;  // SjV only; SiV and VPK pictures are 128 x 120
  uint16_t height = film::kVpkPictureHeight;
  uint32_t audioBytes = 0;  // per frame
  uint32_t frameInterval = 4;
  uint32_t audioFormat = film::kAdpcm;
};

// Pictures are FilePixel values in host order, width x height.
class FilmWriter {
 public:
  FilmWriter();
  ~FilmWriter();  // removes the temporary file unless Finish succeeded
  FilmWriter(const FilmWriter&) = delete;
  FilmWriter& operator=(const FilmWriter&) = delete;

  // VPK: how many threads code the frames, 0 (the default) for one a core.
  // The film is the same for every count. Before Begin.
  void SetCoderThreads(unsigned threads) { coderThreads_ = threads; }
  Status Begin(const std::string& path, const FilmLayout& layout);
  // A frame: its picture and its sound (layout.audioBytes). The pictures and
  // the sounds may also come apart, each in frame order, the sounds from a
  // thread of their own (one thread at a time for each); the film holds as
  // many frames as pictures, and by Close a sound for each.
  Status AddFrame(std::vector<uint16_t> picture, const std::vector<uint8_t>& sound) {
    KINEMA_TRY(AddPicture(std::move(picture)));
    return AddSound(sound);
  }
  Status AddPicture(std::vector<uint16_t> picture);
  Status AddSound(const std::vector<uint8_t>& sound);
  void SetPoster(const std::vector<uint16_t>& picture) { poster_ = picture; }
  // Writes the header and closes the temporary file; Commit then puts it
  // in place. Finish does both.
  Status Close();
  Status Commit();
  Status Finish() {
    KINEMA_TRY(Close());
    return Commit();
  }
  const std::string& temporaryPath() const { return temporary_; }

  uint32_t frames() const { return frames_; }
  uint64_t codeBytes() const { return codeBytes_; }        // VPK: all code streams
  uint32_t framesAltered() const { return framesAltered_; }  // VPK: last pixel changed to fit

 private:
  Status WriteBytes(const void* bytes, size_t count);
  uint32_t PictureBytes() const;
  void Buffer(std::FILE* file);
  // Each file's buffer: large, so that the film is written (and its
  // scratch files read back) a megabyte a system call, not a few kilobytes.
  std::vector<std::vector<char>> buffers_;
  std::string path_, temporary_;
  FilmLayout layout_;
  std::FILE* file_ = nullptr;
  bool finished_ = false;
  uint32_t frames_ = 0;
  std::vector<uint16_t> poster_;
  // VPK: frames are coded on several threads as they come (see
  // parallel_coder.h).
  Status TakeStreams(bool all);
  unsigned coderThreads_ = 0;
  std::unique_ptr<ParallelVpkCoder> coder_;
  Status CopyRecords();
  Status PlaceSounds();
  std::FILE* records_ = nullptr;  // VPK: the code stream of each frame
  // Each frame's sound, in order, until Close puts it in its record.
  std::FILE* sounds_ = nullptr;
  uint64_t soundBytes_ = 0;
  std::vector<uint16_t> vpkSizes_;
  uint64_t codeBytes_ = 0;
  uint32_t framesAltered_ = 0;
};

struct FiveBitsOfEight {
  uint8_t of[256];
  constexpr FiveBitsOfEight() : of() {
    for (int v = 0; v < 256; ++v) of[v] = static_cast<uint8_t>((v * 31 + 127) / 255);
  }
};
inline constexpr FiveBitsOfEight kFiveBitsOfEight;

// The FilePixel of an 8-bit RGB colour, each channel rounded to 5 bits.
// Inline: it runs for every pixel of every picture encoded.
inline uint16_t FilePixelOfRgb(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>(kFiveBitsOfEight.of[green] << 11 | kFiveBitsOfEight.of[red] << 6 |
                               kFiveBitsOfEight.of[blue] << 1);
}

}  // namespace kinema::tools
