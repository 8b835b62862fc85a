/*
 * Copies a sound from a callback into two scratch files, one of 16-bit samples and one of float
 * values that begins only when a part brings them, and measures peaks and clipping as it goes.
 * Read fills the files and the counters once; the caller may then set a factor chosen from the
 * peaks. Take changes no member and reads by position, so calls can overlap after Read is done.
 */
#include "encode/spilled_sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "encode/scratch.h"

namespace kinema::tools {

namespace {

// The text comes from errno, so build this error straight after the call that failed.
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
    if (!KINEMA_TRY(parts(part_, partValues_))) break;
    const bool loud = !partValues_.empty();
    if (loud && values_ == nullptr) {
      values_ = ScratchBeside(path);
      if (values_ == nullptr) return ScratchError(path);
      // count_ does not include this part yet, so the float file starts at this part's first
      // sample. With 2000 samples stored before it, loudFrom_ is 2000 and sample 2300 has its
      // float at index 300.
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
        // Rounded as Take rounds, so the count agrees with what Take clamps: a sample of 20000 at
        // gain 2 gives 40000 and counts.
        const double scaled = std::round(value * *gain);
        clippedAtGain_ += scaled > 32767 || scaled < -32768 ? 1 : 0;
      }
    }
    count_ += part_.size();
  }
  // Take reads through the file descriptor, past stdio's buffer, so whatever is still buffered
  // must reach the file first.
  if (std::fflush(samples_) != 0 || std::fseek(samples_, 0, SEEK_SET) != 0 ||
      (values_ != nullptr && (std::fflush(values_) != 0 || std::fseek(values_, 0, SEEK_SET) != 0))) {
    return ScratchError(path);
  }
  std::vector<int16_t>().swap(part_);
  std::vector<float>().swap(partValues_);
  return {};
}

namespace {

// `count` values of T at value `first` of `file`, by position, so that
// threads may read at once.
template <typename T>
bool Get(std::FILE* file, uint64_t first, size_t count, T* values) {
  const size_t bytes = count * sizeof(T);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t got = pread(fileno(file), reinterpret_cast<char*>(values) + done, bytes - done,
                              static_cast<off_t>(first * sizeof(T) + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

Status SpilledSound::Take(uint64_t first, size_t count, std::vector<int16_t>& samples) const {
  const size_t taken = first >= count_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, count_ - first));
  samples.resize(taken);
  if (taken == 0) return {};
  if (!Get(samples_, first, taken, samples.data())) return ScratchError(path_);
  if (factor_ == 1) return {};
  // Those from loudFrom_ on are scaled from their values as they are.
  const size_t plain = static_cast<size_t>(std::clamp<uint64_t>(loudFrom_, first, first + taken) - first);
  thread_local std::vector<float> values;
  values.resize(taken - plain);
  if (!values.empty() && !Get(values_, first + plain - loudFrom_, values.size(), values.data())) {
    return ScratchError(path_);
  }
  for (size_t k = 0; k < taken; ++k) {
    const double value = ValueAt(samples[k], k >= plain ? &values[k - plain] : nullptr);
    samples[k] = static_cast<int16_t>(std::clamp(std::round(value * factor_), -32768.0, 32767.0));
  }
  return {};
}

}  // namespace kinema::tools
