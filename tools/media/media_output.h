// Pictures and sound out of a film: RGB pictures as the screen shows them,
// PNG files, WAV files and video files that FFmpeg's libraries write.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "media/sample_source.h"

namespace kinema::tools {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// ScreenPixels (little-endian 5:5:5) to 8-bit RGB, each 5-bit field v
// becoming (v << 3) | (v >> 2). `aspect` widens every line by 1.25 as the
// player's aspect writers do (the fourth pixel of every four is written
// twice); `scale` then repeats every pixel and line that many times.
void ScreenPixelsToRgb(const uint8_t* screenPixels, int width, int height, bool aspect, int scale, RgbPicture& out);
int OutputWidth(int width, bool aspect, int scale);

// 16-bit stereo samples (interleaved) from `source`, until it gives none, as
// a WAV file at `rateHz`; fails with the source's error, or the file's.
Status WriteWav(const std::string& path, int rateHz, const SampleSource& source);

// Writes PNG files on `threads` threads (1 to 8); pictures are queued in order.
class PngWriterPool {
 public:
  explicit PngWriterPool(unsigned threads);
  ~PngWriterPool();
  void Add(std::string path, RgbPicture picture);
  // Waits for every queued picture; the first failure.
  Status Finish();
  // True once a picture could not be written (a full disk): nothing more is
  // worth adding.
  bool Failed();

 private:
  void Work();
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::pair<std::string, RgbPicture>> queue_;
  std::vector<std::thread> workers_;
  bool closing_ = false;
  std::string error_;
};

// The video containers that VideoWriter writes, by file name extension, and
// what each holds:
//   .mp4, .mov   H.264 (libx264) and AAC
//   .mkv         lossless FFV1 and FLAC
//   .webm        VP9 (VP8 where this FFmpeg has no VP9) and Opus at 48,000 Hz
//   .avi         MPEG-4 part 2 and 16-bit PCM
//   .gif         256 colours, no sound
//   .nut         lossless FFV1 and FLAC, as .mkv
// "" when `extension` (lower case, without the dot) is not one of them.
const char* VideoKindName(const std::string& extension);
// Whether the kind's picture encoder codes the same bytes on any number of
// threads (and so takes every thread it is allowed by default).
bool VideoKindSameOnAnyThreads(const std::string& extension);
// ".mp4, .mkv, .webm, .avi, .mov, .gif, .nut"
std::string VideoKindList();

// A video file with a picture stream at exactly rateNum / rateDen frames a
// second and, when soundNum is not 0, a stereo sound stream whose samples
// come at exactly soundNum / soundDen pairs a second. Where the container's
// sound codec cannot carry that rate it is resampled (with that exact
// ratio) to a rate it takes, so picture and sound last as long as they are
// given. The container comes from the file name (VideoKindName), or from
// `extension` when it is given (a stream on standard output has no name).
// The lossy codecs get 4:2:0 colour, which every player decodes: a picture
// of odd width or height is coded one column or line larger, its last one
// repeated, which description() says.
class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  // The picture encoder's threads; 0 (the default) keeps FFmpeg's one. Before Open.
  // The encoder's threads: `threads` (--threads; 0: the kind's default) and
  // the cores the tool may use, which some kinds' encoders take by default.
  void SetThreads(unsigned threads, unsigned allowed = 1) {
    threads_ = threads;
    allowedThreads_ = allowed;
  }
  // The shape of one pixel, width : height, that the codec and the container
  // both carry so that players show the picture in its shape. Before Open.
  void SetSampleAspect(int num, int den) { sampleAspect_ = {num, den}; }
  // Colour at every pixel (4:4:4) instead of 4:2:0, where the codec has it
  // (H.264 High 4:4:4, VP9 profile 1: refused by many players). Before Open.
  void SetFullChroma(bool full) { fullChroma_ = full; }
  // `name` is the file name for messages (the output as the user gave it).
  Status Open(const std::string& path, const std::string& name, int width, int height, int rateNum, int rateDen,
              int64_t soundNum, int64_t soundDen, const std::string& extension = "");
  Status AddPicture(const RgbPicture& picture);
  Status AddSound(const std::vector<int16_t>& stereo);
  Status Finish();
  // "libx264 + aac 44100 Hz", and what the container could not hold.
  std::string description() const;
  bool hasSound() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  unsigned threads_ = 0;
  unsigned allowedThreads_ = 1;
  std::pair<int, int> sampleAspect_{0, 1};  // 0: unsaid
  bool fullChroma_ = false;
};

}  // namespace kinema::tools
