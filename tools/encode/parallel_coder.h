// VPK frames coded on several threads at once.
//
// A copy matches when its colour does, so a frame's code stream depends only
// on its own picture and the picture before it, both known as soon as the two
// frames are handed over: every frame can be coded at once, in parallel. The
// one exception is a picture that no reference can help: its stream would be
// one byte longer than the player reads, so its last pixel is given the
// colour of the pixel before it, and the frame after it, which may already
// have been coded against the picture as it was, is coded again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "film/limits.h"
#include "encode/vpk_encoder.h"

namespace kinema::tools {

// The longest code stream the player reads for a frame (its read buffer is
// as large as a picture).
constexpr size_t kMaxVpkStreamBytes = film::kVpkPictureBytes;

// The single-threaded coder, the definition the parallel one keeps to: each
// picture coded against the one before (`previous` before the first); a
// stream longer than kMaxVpkStreamBytes has its picture's last pixel made a
// copy of the one before, and is coded again, as is the next frame against
// the changed picture. `pictures` receive those changes.
struct VpkCodedFrames {
  std::vector<std::vector<uint8_t>> streams;
  uint32_t altered = 0;
};
VpkCodedFrames CodeVpkFramesSerially(std::vector<std::vector<uint16_t>>& pictures, const std::vector<uint16_t>& previous,
                                     const VpkGeometry& geometry);

class ParallelVpkCoder {
 public:
  // `threads` 0: one a core (std::thread::hardware_concurrency). With one
  // thread every frame is coded in Add, on the caller's thread.
  ParallelVpkCoder(const VpkGeometry& geometry, std::vector<uint16_t> previous, unsigned threads = 0);
  ~ParallelVpkCoder();
  ParallelVpkCoder(const ParallelVpkCoder&) = delete;
  ParallelVpkCoder& operator=(const ParallelVpkCoder&) = delete;

  // Hands a picture over to be coded; waits only while a few frames per
  // thread are already waiting to be finished.
  void Add(std::vector<uint16_t> picture);
  // The code streams finished so far, in frame order, appended to `streams`;
  // with `all`, waits for every frame handed over.
  void Take(std::vector<std::vector<uint8_t>>& streams, bool all);

  uint32_t altered() const { return altered_; }
  unsigned threads() const { return threads_; }
  // The last picture handed over as the decoder will show it (after any
  // change of its last pixel); valid once Take(all) has returned.
  const std::vector<uint16_t>& last() const { return *lastFinished_; }

 private:
  using Picture = std::shared_ptr<const std::vector<uint16_t>>;
  enum class SlotState { kWaiting, kCoding, kCoded };
  struct Slot {
    Picture picture;
    std::vector<uint8_t> stream;
    SlotState state = SlotState::kWaiting;
    uint64_t generation = 0;  // raised when a coding under way is out of date
  };
  Slot& SlotOf(uint64_t frame) { return slots_[static_cast<size_t>(frame - firstSlot_)]; }
  Picture ReferenceOf(uint64_t frame);  // with mutex_ held
  void Work();
  // Moves finished frames at the front to `ready_`; with `wait`, at least
  // one (the caller holds `lock`).
  void FinishFront(std::unique_lock<std::mutex>& lock, bool wait);

  const VpkGeometry geometry_;
  unsigned threads_ = 1;
  size_t window_ = 1;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Slot> slots_;  // frames firstSlot_ ... not yet finished
  uint64_t firstSlot_ = 0;
  std::deque<uint64_t> queue_;  // frames waiting for a thread
  Picture lastFinished_;        // the picture of frame firstSlot_ - 1
  std::vector<std::vector<uint8_t>> ready_;
  uint32_t altered_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kinema::tools
