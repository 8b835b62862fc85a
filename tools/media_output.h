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
#include <vector>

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

// 16-bit stereo samples (interleaved) as a WAV file at `rateHz`.
bool WriteWav(const std::string& path, int rateHz, const std::vector<int16_t>& samples, std::string& error);

// Writes PNG files on several threads; pictures are queued in order.
class PngWriterPool {
 public:
  PngWriterPool();
  ~PngWriterPool();
  void Add(std::string path, RgbPicture picture);
  // Waits for every queued picture; false with the first failure.
  bool Finish(std::string& error);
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

// A video file with a picture stream and, when soundRateHz is not 0, a
// stereo sound stream. The container comes from the file name: .mp4 (H.264
// and AAC), .mkv (lossless FFV1 and FLAC); others as FFmpeg guesses them.
class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  bool Open(const std::string& path, int width, int height, int rateNum, int rateDen, int soundRateHz,
            std::string& error);
  bool AddPicture(const RgbPicture& picture, std::string& error);
  bool AddSound(const std::vector<int16_t>& stereo, std::string& error);
  bool Finish(std::string& error);
  std::string description() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kinema::tools
