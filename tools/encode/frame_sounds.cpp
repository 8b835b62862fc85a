#include "encode/frame_sounds.h"

#include <algorithm>

namespace kinema::tools {

namespace {

// The ADPCM decoder's 11-bit range, as the board plays it (sample << 4).
constexpr int16_t kAdpcmLoudest = 1023 << 4, kAdpcmQuietest = -1024 << 4;
constexpr size_t kRunFrames = 32;   // frames a thread codes at once (2 s at 15 frames a second)
constexpr size_t kGuessFrames = 2;  // frames coded from silence to guess the state a run starts from

bool Same(const film::AdpcmDecoder& a, const film::AdpcmDecoder& b) {
  return a.sample == b.sample && a.stepIndex == b.stepIndex;
}

}  // namespace

FrameSounds::~FrameSounds() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  work_.notify_all();
  for (std::thread& thread : helpers_) thread.join();
}

void FrameSounds::Start(std::function<Status()> prepare, Samples source, Sink sink) {
  source_ = std::move(source);
  helpers_.emplace_back([this, prepare = std::move(prepare), sink = std::move(sink)] { Lead(prepare, sink); });
  for (unsigned t = 1; t < threads_; ++t) helpers_.emplace_back([this] { Help(); });
}

// Frames from `from` on coded from `state`; the run's samples read first.
void FrameSounds::Code(Run& run, film::AdpcmDecoder state, size_t from) const {
  if (run.samples.empty()) {
    Status read = source_(run.first * samplesPerFrame_, kRunFrames * samplesPerFrame_, run.samples);
    if (!read) run.error = read.error();
    run.samples.resize(kRunFrames * samplesPerFrame_, 0);  // past the sound's end, silence
    run.bytes.resize(kRunFrames);
    run.before.resize(kRunFrames);
    run.clipped.assign(kRunFrames, 0);
  }
  for (size_t f = from; f < kRunFrames; ++f) {
    const int16_t* slice = &run.samples[f * samplesPerFrame_];
    std::vector<uint8_t>& bytes = run.bytes[f];
    run.before[f] = state;
    if (adpcm_) {
      run.clipped[f] = static_cast<uint64_t>(std::count_if(slice, slice + samplesPerFrame_, [](int16_t s) {
        return s > kAdpcmLoudest || s < kAdpcmQuietest;
      }));
      bytes = EncodeAdpcm(slice, samplesPerFrame_, state);
      continue;
    }
    bytes.resize(samplesPerFrame_ * 2);
    for (size_t k = 0; k < samplesPerFrame_; ++k) {
      bytes[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(slice[k]) >> 8);  // the board takes big-endian
      bytes[2 * k + 1] = static_cast<uint8_t>(slice[k]);
    }
  }
  run.after = state;
}

void FrameSounds::Guess(Run& run) const {
  film::AdpcmDecoder state;
  const uint64_t frames = std::min<uint64_t>(kGuessFrames, run.first);
  std::vector<int16_t> before;
  if (Status read = source_((run.first - frames) * samplesPerFrame_, frames * samplesPerFrame_, before); !read) {
    run.error = read.error();
    return;
  }
  before.resize(frames * samplesPerFrame_, 0);
  for (uint64_t f = 0; f < frames; ++f) EncodeAdpcm(&before[f * samplesPerFrame_], samplesPerFrame_, state);
  Code(run, state, 0);
}

// A run coded ahead from a guessed state, made right from the true one: its
// frames coded again until the state before one is the state guessed there.
void FrameSounds::Check(Run& run) {
  for (size_t f = 0; f < kRunFrames; ++f) {
    if (Same(run.before[f], state_)) {
      state_ = run.after;
      return;
    }
    run.bytes[f] = EncodeAdpcm(&run.samples[f * samplesPerFrame_], samplesPerFrame_, state_);
  }
}

void FrameSounds::Lead(const std::function<Status()>& prepare, const Sink& sink) {
  Status status = prepare();
  std::unique_lock<std::mutex> lock(mutex_);
  prepared_ = true;
  if (!status) error_ = status.error();
  changed_.notify_all();
  const size_t ahead = 2 * size_t{threads_};
  uint64_t handed = 0;
  auto ended = [&] { return last_ && handed >= *last_; };
  while (!error_ && !stopping_ && !ended()) {
    // Runs are coded ahead of the pictures too (a few, that may go unused),
    // so that the helpers have work while the pictures come.
    while (runs_.size() < ahead && (last_ ? planned_ < *last_ : planned_ < allowed_ + ahead * kRunFrames)) {
      runs_.push_back(std::make_shared<Run>());
      runs_.back()->first = planned_;
      planned_ += kRunFrames;
      if (runs_.size() > 1) work_.notify_one();
    }
    if (runs_.empty()) {
      leaderWaits_ = true;
      changed_.wait(lock, [&] { return stopping_ || allowed_ + ahead * kRunFrames > planned_ || last_; });
      leaderWaits_ = false;
      continue;
    }
    const std::shared_ptr<Run> run = runs_.front();
    if (run->state == Run::State::kWaiting) {
      run->state = Run::State::kCoding;
      lock.unlock();
      Code(*run, state_, 0);
      state_ = run->after;
      lock.lock();
    } else {
      changed_.wait(lock, [&] { return stopping_ || run->state == Run::State::kCoded; });
      if (stopping_) break;
      if (!run->error) {
        lock.unlock();
        Check(*run);
        lock.lock();
      }
    }
    if (run->error) {
      error_ = run->error;
      break;
    }
    for (size_t f = 0; f < kRunFrames; ++f) {
      leaderWaits_ = true;
      changed_.wait(lock, [&] { return stopping_ || handed < allowed_ || ended(); });
      leaderWaits_ = false;
      if (stopping_ || ended()) break;
      lock.unlock();
      clipped_ += run->clipped[f];
      status = sink(run->bytes[f]);
      lock.lock();
      ++handed;
      if (!status) {
        error_ = status.error();
        break;
      }
    }
    runs_.pop_front();
  }
  done_ = true;
  changed_.notify_all();
}

void FrameSounds::Help() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::shared_ptr<Run> run;
    work_.wait(lock, [&] {
      if (stopping_) return true;
      // The first run is the leader's own, coded from the true state.
      for (size_t k = 1; k < runs_.size() && !run; ++k) {
        if (runs_[k]->state == Run::State::kWaiting) run = runs_[k];
      }
      return run != nullptr;
    });
    if (stopping_) return;
    run->state = Run::State::kCoding;
    lock.unlock();
    Guess(*run);
    lock.lock();
    run->state = Run::State::kCoded;
    changed_.notify_all();
  }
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
    if (!leaderWaits_) return;  // the pictures are ahead: no thread to wake
  }
  changed_.notify_all();
}

Status FrameSounds::Finish(uint64_t frames) {
  if (samplesPerFrame_ == 0) return {};
  std::unique_lock<std::mutex> lock(mutex_);
  last_ = frames;
  allowed_ = std::max(allowed_, frames);
  changed_.notify_all();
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
