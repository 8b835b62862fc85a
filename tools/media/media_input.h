// Pictures and sound from anything that FFmpeg's libraries read: video files,
// image files and image sequences (frame-%06d.png), or standard input (the
// path "-"; read whole first, so that the sound and the pictures can each be
// read from its start).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace kinema::tools {

// The pictures of an input at a film's rate: picture i is the input picture
// showing at i / rate seconds from the input's first picture. An image
// sequence is taken as pictures at the film's rate, one picture a frame.
class VideoSource {
 public:
  VideoSource();
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  // The threads that decode and scale pictures (at least 1); before Open.
  void SetThreads(unsigned threads) { threads_ = std::max(1u, threads); }
  // rateNum / rateDen frames a second.
  Status Open(const std::string& path, int rateNum, int rateDen);
  // The next picture scaled to width x height, 8-bit RGB; false at the end
  // of the input.
  Result<bool> Next(int width, int height, std::vector<uint8_t>& rgb);
  // How a picture of another shape is fitted: stretched to the whole film
  // picture, or kept in shape for a picture shown `displayAspect` wide (width
  // / height), with black bars (Pad) or its edges cut off (Crop). A picture
  // of exactly width x height (square pixels) is always taken as it is.
  enum class Fit { Stretch, Pad, Crop };
  void SetFit(Fit fit, double displayAspect) {
    fit_ = fit;
    displayAspect_ = displayAspect;
  }
  // How many pictures the input should give at the film's rate, from its
  // length; 0 when it does not say.
  uint64_t EstimatedPictures() const;
  int inputWidth() const;
  int inputHeight() const;
  std::string description() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  Fit fit_ = Fit::Stretch;
  unsigned threads_ = 1;
  double displayAspect_ = 0;
};

// An input's sound (its first audio stream) a part at a time, resampled to
// `rate` Hz, `channels` channels of 16-bit samples interleaved, so that no
// more than a part is held. Floating-point sound that goes beyond full scale
// is clipped in `samples`; from the first sample clipped on, each part's
// `beyond` holds all of its values as they are, in units of full scale (in
// the part with that first sample, those before it as their 16-bit samples
// say); before that, `beyond` stays empty.
class SoundStream {
 public:
  SoundStream();
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // False when the input has no sound.
  Result<bool> Open(const std::string& path, int rate, int channels);
  // The next part (never empty); false at the end.
  Result<bool> Next(std::vector<int16_t>& samples, std::vector<float>& beyond);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// All of an input's sound (its first audio stream), resampled to `rate` Hz,
// `channels` channels of 16-bit samples interleaved; false when the input
// has no sound. Floating-point sound that goes beyond full scale is
// clipped in `samples`; then `beyond` (where given) gets all of it as it
// is, in units of full scale, one value for each of `samples` (those before
// the first one clipped as their 16-bit samples say). Otherwise `beyond` is
// left empty.
Result<bool> ReadAllSound(const std::string& path, int rate, int channels, std::vector<int16_t>& samples,
                          std::vector<float>* beyond = nullptr);

// 16-bit sound from one rate and channel count to another (unchanged when
// both agree).
Status ResampleSound(const std::vector<int16_t>& input, int inputRate, int inputChannels, int rate, int channels,
                     std::vector<int16_t>& output);

// FFmpeg's text for an error code.
std::string AvErrorText(int code);

}  // namespace kinema::tools
