// The input's sound read once, a part at a time, into scratch files, its
// length and its peaks measured on the way; then given back from there a
// part at a time, brought to its level. So the default gain, which needs the
// loudest peak of the whole sound before the first sample is coded, holds no
// more than a part of it in memory, whatever its length, and reads the input
// once (standard input too).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kinema::tools {

class SpilledSound {
 public:
  // The next part of the input's sound (16-bit values and, from the first
  // sample beyond full scale on, all of the part's values as they are in
  // units of full scale, as media_input.h's SoundStream gives them); false
  // at the end.
  using Parts = std::function<Result<bool>(std::vector<int16_t>& samples, std::vector<float>& beyond)>;

  SpilledSound() = default;
  ~SpilledSound();
  SpilledSound(const SpilledSound&) = delete;
  SpilledSound& operator=(const SpilledSound&) = delete;

  // Reads all of `parts` into scratch files beside `path`. With `gain` (a
  // factor), counts the samples that it would take beyond 16 bits.
  Status Read(const Parts& parts, const std::string& path, const double* gain);

  uint64_t count() const { return count_; }
  // The loudest values each way (in 16-bit units), 0 at the least.
  double highest() const { return high_; }
  double lowest() const { return low_; }
  // The samples the gain given to Read takes beyond 16 bits (clipped).
  uint64_t clippedAtGain() const { return clippedAtGain_; }

  // From here on, the samples are given back multiplied by `factor`,
  // rounded and held to 16 bits (1: as they were read).
  void SetFactor(double factor) { factor_ = factor; }
  // `count` samples from sample `first` on at the level set (fewer at the
  // end); from any thread, once Read has returned.
  Status Take(uint64_t first, size_t count, std::vector<int16_t>& samples) const;

 private:
  double ValueAt(int16_t sample, const float* value) const {
    return value != nullptr ? *value * 32768.0 : static_cast<double>(sample);
  }
  std::string path_;
  std::FILE* samples_ = nullptr;  // every 16-bit value
  std::FILE* values_ = nullptr;   // the values as they are, from sample loudFrom_ on
  uint64_t count_ = 0, loudFrom_ = UINT64_MAX, clippedAtGain_ = 0;
  double high_ = 0, low_ = 0, factor_ = 1;
  std::vector<int16_t> part_;
  std::vector<float> partValues_;
};

}  // namespace kinema::tools
