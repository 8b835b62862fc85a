// Where each frame's record lies in a film: frame i's record (its picture,
// then its sound) starts at RecordStart(i), in every layout. The index counts
// only the frames whose records the bytes held contain whole, and grows as
// more bytes arrive (a film read from a pipe or a download, whose length is
// not known yet). Nothing is allocated from a header field alone: records of
// one size need no table, and a VPK film keeps an offset only for each frame
// reached, never more than its size table, which was read from the file.
#pragma once

#include <cstdint>
#include <vector>

#include "film/header.h"

namespace kinema::film {

class FrameIndex {
 public:
  // Bytes held when the length is not known and every counted frame is
  // taken to be there (a file that can be read anywhere but not measured).
  static constexpr uint64_t kUnknownLength = UINT64_MAX;

  FrameIndex() = default;
  // The index of a film whose header was read whole (its layout's fields),
  // over the first `bytesHeld` bytes of the file.
  FrameIndex(const Header& header, uint64_t bytesHeld);
  // Over the whole file: header.fileBytes.
  explicit FrameIndex(const Header& header) : FrameIndex(header, header.fileBytes) {}

  // The file now holds `bytesHeld` bytes from its start: the frames whose
  // records they complete are added (the index never shrinks). Returns
  // frames().
  uint32_t Reach(uint64_t bytesHeld);

  // Frames whose records lie whole in the bytes held, from frame 0.
  uint32_t frames() const { return frames_; }
  // The most frames the film can have: its header's count (VPK: at most
  // one a size table entry).
  uint32_t counted() const { return counted_; }
  // Every counted frame is held.
  bool complete() const { return frames_ == counted_; }

  // Where frame `frame`'s record starts, for 0 <= frame <= frames():
  // RecordStart(frames()) is where the last whole record ends.
  uint64_t RecordStart(uint32_t frame) const;
  // Bytes of the picture part of frame `frame`'s record (VPK: its codes).
  uint32_t PictureBytes(uint32_t frame) const { return vpk_ ? sizes_[frame] : pictureBytes_; }
  uint32_t SoundBytes() const { return soundBytes_; }
  uint64_t SoundStart(uint32_t frame) const { return RecordStart(frame) + PictureBytes(frame); }
  uint64_t RecordBytes(uint32_t frame) const { return uint64_t{PictureBytes(frame)} + soundBytes_; }
  // The bytes from the file's start that hold frame `frame`'s record whole
  // (frame < counted(); frames before it counted up to it): what a reader
  // waits for before it takes the frame.
  uint64_t BytesNeeded(uint32_t frame) const;

 private:
  bool vpk_ = false;
  uint64_t first_ = 0;          // where frame 0's record starts
  uint32_t pictureBytes_ = 0;   // SiV, SjV: every record's picture
  uint32_t soundBytes_ = 0;
  uint32_t counted_ = 0;
  uint32_t frames_ = 0;
  std::vector<uint16_t> sizes_;    // VPK: the size table's first counted() entries
  std::vector<uint64_t> starts_;   // VPK: frames() + 1 record starts
};

}  // namespace kinema::film
