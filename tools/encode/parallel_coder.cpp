#include "encode/parallel_coder.h"

#include <algorithm>

namespace kinema::tools {

namespace {

std::vector<uint8_t> Code(const std::vector<uint16_t>& target, const std::vector<uint16_t>& previous,
                          const VpkGeometry& geometry) {
  return EncodeVpkPicture(target.data(), previous.data(), geometry, nullptr);
}

// A picture that no reference can help: its last pixel becomes a copy of the
// one before.
void MakeLastPixelACopy(std::vector<uint16_t>& picture) { picture.back() = picture[picture.size() - 2]; }

}  // namespace

VpkCodedFrames CodeVpkFramesSerially(std::vector<std::vector<uint16_t>>& pictures, const std::vector<uint16_t>& previous,
                                     const VpkGeometry& geometry) {
  VpkCodedFrames coded;
  for (size_t k = 0; k < pictures.size(); ++k) {
    const std::vector<uint16_t>& before = k == 0 ? previous : pictures[k - 1];
    std::vector<uint8_t> stream = Code(pictures[k], before, geometry);
    if (stream.size() > kMaxVpkStreamBytes) {
      MakeLastPixelACopy(pictures[k]);
      stream = Code(pictures[k], before, geometry);
      ++coded.altered;
    }
    coded.streams.push_back(std::move(stream));
  }
  return coded;
}

ParallelVpkCoder::ParallelVpkCoder(const VpkGeometry& geometry, std::vector<uint16_t> previous, unsigned threads)
    : geometry_(geometry), lastFinished_(std::make_shared<const std::vector<uint16_t>>(std::move(previous))) {
  threads_ = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  // Enough frames under way that every thread has work while the oldest one
  // is still being coded.
  window_ = threads_ == 1 ? 1 : size_t{4} * threads_;
  if (threads_ > 1) {
    for (unsigned t = 0; t < threads_; ++t) workers_.emplace_back([this] { Work(); });
  }
}

ParallelVpkCoder::~ParallelVpkCoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

ParallelVpkCoder::Picture ParallelVpkCoder::ReferenceOf(uint64_t frame) {
  return frame == firstSlot_ ? lastFinished_ : SlotOf(frame - 1).picture;
}

void ParallelVpkCoder::Add(std::vector<uint16_t> picture) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (slots_.size() >= window_) FinishFront(lock, true);
  const uint64_t frame = firstSlot_ + slots_.size();
  slots_.emplace_back();
  slots_.back().picture = std::make_shared<const std::vector<uint16_t>>(std::move(picture));
  if (workers_.empty()) {
    Slot& slot = slots_.back();
    slot.stream = Code(*slot.picture, *ReferenceOf(frame), geometry_);
    slot.state = SlotState::kCoded;
  } else {
    queue_.push_back(frame);
    lock.unlock();
    work_.notify_one();
    lock.lock();
  }
  FinishFront(lock, false);
}

void ParallelVpkCoder::Take(std::vector<std::vector<uint8_t>>& streams, bool all) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (all) {
    while (!slots_.empty()) FinishFront(lock, true);
  } else {
    FinishFront(lock, false);
  }
  for (std::vector<uint8_t>& stream : ready_) streams.push_back(std::move(stream));
  ready_.clear();
}

void ParallelVpkCoder::FinishFront(std::unique_lock<std::mutex>& lock, bool wait) {
  while (!slots_.empty()) {
    Slot& front = slots_.front();
    if (front.state != SlotState::kCoded) {
      if (!wait) return;
      done_.wait(lock);
      continue;
    }
    if (front.stream.size() > kMaxVpkStreamBytes) {
      // Rare: coded here, with the lock held, as the single-threaded coder does.
      auto changed = std::make_shared<std::vector<uint16_t>>(*front.picture);
      MakeLastPixelACopy(*changed);
      front.stream = Code(*changed, *lastFinished_, geometry_);
      front.picture = std::move(changed);
      ++altered_;
      if (slots_.size() > 1 && slots_[1].state != SlotState::kWaiting) {
        // The next frame was coded, or is being coded, against the picture
        // as it was: code it again (a frame still waiting takes the changed
        // picture when a thread starts on it).
        Slot& next = slots_[1];
        ++next.generation;
        next.state = SlotState::kWaiting;
        next.stream.clear();
        queue_.push_front(firstSlot_ + 1);
        work_.notify_one();
      }
    }
    ready_.push_back(std::move(front.stream));
    lastFinished_ = std::move(front.picture);
    slots_.pop_front();
    ++firstSlot_;
    wait = false;
  }
}

void ParallelVpkCoder::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const uint64_t frame = queue_.front();
    queue_.pop_front();
    Slot& slot = SlotOf(frame);
    const Picture target = slot.picture, reference = ReferenceOf(frame);
    const uint64_t generation = slot.generation;
    slot.state = SlotState::kCoding;
    lock.unlock();
    std::vector<uint8_t> stream = Code(*target, *reference, geometry_);
    lock.lock();
    // A coding that went out of date (the frame was queued again) may find
    // the frame already coded afresh and finished, its slot gone.
    if (frame < firstSlot_) continue;
    Slot& coded = SlotOf(frame);
    if (coded.generation != generation) continue;  // out of date: queued again
    coded.stream = std::move(stream);
    coded.state = SlotState::kCoded;
    if (frame == firstSlot_) done_.notify_all();
  }
}

}  // namespace kinema::tools
