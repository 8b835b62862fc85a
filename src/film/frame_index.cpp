/*
 * Finds a frame's bytes in two ways: by multiplication where all records have one size, and
 * through a table of record starts for VPK, where picture sizes vary. The constructor seeds that
 * table and calls Reach, which extends it as bytes arrive.
 */
#include "film/frame_index.h"

#include <algorithm>

namespace kinema::film {

FrameIndex::FrameIndex(const Header& h, uint64_t bytesHeld)
    : vpk_(LayoutOf(h.kind) == Layout::kVpk && h.kind != kNoFile),
      first_(h.firstFrameOffset),
      pictureBytes_(h.videoBytes),
      soundBytes_(h.audioBytes),
      counted_(h.frameCount) {
  if (vpk_) {
    // Limiting the count to the size table keeps every later sizes_ lookup in bounds.
    counted_ = std::min<uint32_t>(h.frameCount, static_cast<uint32_t>(h.frameSizes.size()));
    sizes_.assign(h.frameSizes.begin(), h.frameSizes.begin() + counted_);
    starts_.push_back(first_);
  }
  Reach(bytesHeld);
}

uint32_t FrameIndex::Reach(uint64_t bytesHeld) {
  if (vpk_) {
    while (frames_ < counted_) {
      // starts_ holds frames_ + 1 offsets, so its last one is where the next record begins.
      const uint64_t end = starts_.back() + RecordBytes(frames_);
      if (end > bytesHeld) break;
      starts_.push_back(end);
      ++frames_;
    }
    return frames_;
  }
  const uint64_t record = uint64_t{pictureBytes_} + soundBytes_;
  // Prevents division by zero and a wrapped subtraction. With first_ 256, records of 1,000 and
  // 3,300 bytes held, 3,044 / 1,000 gives 3 frames.
  if (record == 0 || bytesHeld < first_) return frames_;
  const uint64_t whole = std::min<uint64_t>(counted_, (bytesHeld - first_) / record);
  frames_ = std::max(frames_, static_cast<uint32_t>(whole));
  return frames_;
}

uint64_t FrameIndex::RecordStart(uint32_t frame) const {
  if (vpk_) return starts_[frame];
  return first_ + uint64_t{frame} * (uint64_t{pictureBytes_} + soundBytes_);
}

uint64_t FrameIndex::BytesNeeded(uint32_t frame) const {
  if (!vpk_) return RecordStart(frame) + RecordBytes(frame);
  if (frame < frames_) return starts_[frame + 1];
  // Frames not yet reached have no stored start, so their sizes are added up from the last known
  // one.
  uint64_t end = starts_.back();
  for (uint32_t i = frames_; i <= frame; ++i) end += RecordBytes(i);
  return end;
}

}  // namespace kinema::film
