#include "encode/spilled_sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "encode/scratch.h"

namespace kinema::tools {

namespace {

Error ScratchError(const std::string& path) {
  return Error::Output(path + ": cannot keep the sound in a scratch file: " + std::strerror(errno), path);
}

template <typename T>
bool Put(std::FILE* file, const std::vector<T>& values) {
  return std::fwrite(values.data(), sizeof(T), values.size(), file) == values.size();
}

}  // namespace

SpilledSound::~SpilledSound() {
  if (samples_ != nullptr) std::fclose(samples_);
  if (values_ != nullptr) std::fclose(values_);
}

Status SpilledSound::Read(const Parts& parts, const std::string& path, const double* gain) {
  path_ = path;
  samples_ = ScratchBeside(path);
  if (samples_ == nullptr) return ScratchError(path);
  for (;;) {
    Result<bool> more = parts(part_, partValues_);
    if (!more) return more.error();
    if (!*more) break;
    const bool loud = !partValues_.empty();
    if (loud && values_ == nullptr) {
      values_ = ScratchBeside(path);
      if (values_ == nullptr) return ScratchError(path);
      loudFrom_ = count_;
    }
    if (!Put(samples_, part_) || (loud && !Put(values_, partValues_))) return ScratchError(path);
    for (size_t k = 0; k < part_.size(); ++k) {
      const double value = ValueAt(part_[k], loud ? &partValues_[k] : nullptr);
      low_ = std::min(low_, value);
      high_ = std::max(high_, value);
      if (gain == nullptr) continue;
      if (*gain == 1) {
        // Kept as it is: what went beyond full scale was clipped as it was read.
        const double kept = std::nearbyint(value);
        clippedAtGain_ += loud && (kept > 32767 || kept < -32768) ? 1 : 0;
      } else {
        const double scaled = std::round(value * *gain);
        clippedAtGain_ += scaled > 32767 || scaled < -32768 ? 1 : 0;
      }
    }
    count_ += part_.size();
  }
  if (std::fflush(samples_) != 0 || std::fseek(samples_, 0, SEEK_SET) != 0 ||
      (values_ != nullptr && (std::fflush(values_) != 0 || std::fseek(values_, 0, SEEK_SET) != 0))) {
    return ScratchError(path);
  }
  std::vector<int16_t>().swap(part_);
  std::vector<float>().swap(partValues_);
  return {};
}

Status SpilledSound::Next(size_t count, std::vector<int16_t>& samples) {
  const size_t taken = static_cast<size_t>(std::min<uint64_t>(count, count_ - given_));
  samples.resize(taken);
  if (taken == 0) return {};
  if (std::fread(samples.data(), sizeof(int16_t), taken, samples_) != taken) return ScratchError(path_);
  const uint64_t first = given_;
  given_ += taken;
  if (factor_ == 1) return {};
  // Those from loudFrom_ on are scaled from their values as they are.
  const size_t plain = static_cast<size_t>(std::clamp<uint64_t>(loudFrom_, first, given_) - first);
  partValues_.resize(taken - plain);
  if (!partValues_.empty() &&
      std::fread(partValues_.data(), sizeof(float), partValues_.size(), values_) != partValues_.size()) {
    return ScratchError(path_);
  }
  for (size_t k = 0; k < taken; ++k) {
    const double value = ValueAt(samples[k], k >= plain ? &partValues_[k - plain] : nullptr);
    samples[k] = static_cast<int16_t>(std::clamp(std::round(value * factor_), -32768.0, 32767.0));
  }
  return {};
}

}  // namespace kinema::tools
