#include "encode/frame_sounds.h"

#include <algorithm>

namespace kinema::tools {

namespace {

// The ADPCM decoder's 11-bit range, as the board plays it (sample << 4).
constexpr int16_t kAdpcmLoudest = 1023 << 4, kAdpcmQuietest = -1024 << 4;

}  // namespace

FrameSounds::~FrameSounds() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FrameSounds::Start(std::function<Status()> prepare, SampleSource source, Sink sink) {
  thread_ = std::thread([this, prepare = std::move(prepare), source = std::move(source), sink = std::move(sink)] {
    Run(prepare, source, sink);
  });
}

Status FrameSounds::Make(std::vector<int16_t>& slice, std::vector<uint8_t>& bytes) {
  slice.resize(samplesPerFrame_, 0);  // past the sound's end, silence
  if (adpcm_) {
    for (int16_t s : slice) clipped_ += (s > kAdpcmLoudest || s < kAdpcmQuietest) ? 1 : 0;
    bytes = EncodeAdpcm(slice.data(), slice.size(), adpcmState_);
    return {};
  }
  bytes.resize(slice.size() * 2);
  for (size_t k = 0; k < slice.size(); ++k) {
    bytes[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(slice[k]) >> 8);  // the board takes big-endian
    bytes[2 * k + 1] = static_cast<uint8_t>(slice[k]);
  }
  return {};
}

void FrameSounds::Run(const std::function<Status()>& prepare, const SampleSource& source, const Sink& sink) {
  Status status = prepare();
  std::unique_lock<std::mutex> lock(mutex_);
  prepared_ = true;
  if (!status) error_ = status.error();
  changed_.notify_all();
  std::vector<int16_t> slice;
  std::vector<uint8_t> bytes;
  while (!error_) {
    changed_.wait(lock, [this] { return stopping_ || made_ < allowed_ || (last_ && made_ >= *last_); });
    if (stopping_ || (last_ && made_ >= *last_)) break;
    lock.unlock();
    status = source(samplesPerFrame_, slice);
    if (status) status = Make(slice, bytes);
    if (status) status = sink(bytes);
    lock.lock();
    if (!status) error_ = status.error();
    ++made_;
  }
  done_ = true;
  changed_.notify_all();
}

Status FrameSounds::Prepared() {
  if (samplesPerFrame_ == 0) return {};
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return prepared_; });
  if (error_) return *error_;
  return {};
}

void FrameSounds::Allow(uint64_t frames) {
  if (samplesPerFrame_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frames <= allowed_) return;
    allowed_ = frames;
  }
  changed_.notify_all();
}

Status FrameSounds::Finish(uint64_t frames) {
  if (samplesPerFrame_ == 0) return {};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = frames;
    allowed_ = std::max(allowed_, frames);
  }
  changed_.notify_all();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
  if (error_) return *error_;
  return {};
}

Status FrameSounds::Failed() {
  if (samplesPerFrame_ == 0) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_) return *error_;
  return {};
}

}  // namespace kinema::tools
