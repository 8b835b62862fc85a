#include "encode/frame_sounds.h"

namespace kinema::tools {

namespace {

constexpr size_t kAhead = 64;  // frames made before they are asked for
// The ADPCM decoder's 11-bit range, as the board plays it (sample << 4).
constexpr int16_t kAdpcmLoudest = 1023 << 4, kAdpcmQuietest = -1024 << 4;

}  // namespace

FrameSounds::FrameSounds(const std::vector<int16_t>& samples, size_t samplesPerFrame, bool adpcm)
    : samples_(samples), samplesPerFrame_(samplesPerFrame), adpcm_(adpcm) {
  if (samplesPerFrame_ != 0) thread_ = std::thread([this] { Run(); });
}

FrameSounds::~FrameSounds() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

FrameSounds::Frame FrameSounds::Make(uint64_t frame) {
  Frame made;
  std::vector<int16_t> slice(samplesPerFrame_, 0);
  const uint64_t begin = frame * samplesPerFrame_;
  for (size_t k = 0; k < samplesPerFrame_ && begin + k < samples_.size(); ++k) slice[k] = samples_[begin + k];
  if (adpcm_) {
    for (int16_t s : slice) made.clipped += (s > kAdpcmLoudest || s < kAdpcmQuietest) ? 1 : 0;
    made.bytes = EncodeAdpcm(slice.data(), slice.size(), adpcmState_);
  } else {
    made.bytes.resize(slice.size() * 2);
    for (size_t k = 0; k < slice.size(); ++k) {
      made.bytes[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(slice[k]) >> 8);  // the board takes big-endian
      made.bytes[2 * k + 1] = static_cast<uint8_t>(slice[k]);
    }
  }
  return made;
}

void FrameSounds::Run() {
  for (uint64_t frame = 0;; ++frame) {
    Frame made = Make(frame);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || ready_.size() < kAhead; });
    if (stopping_) return;
    ready_.push_back(std::move(made));
    changed_.notify_all();
  }
}

std::vector<uint8_t> FrameSounds::Next() {
  if (samplesPerFrame_ == 0) return {};
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty(); });
  Frame frame = std::move(ready_.front());
  ready_.pop_front();
  lock.unlock();
  changed_.notify_all();
  clipped_ += frame.clipped;
  return std::move(frame.bytes);
}

}  // namespace kinema::tools
