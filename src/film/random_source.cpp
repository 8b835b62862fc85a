/*
 * Presents parts of a base source as one continuous run of bytes: a slice, a list of pieces, or
 * equal blocks at a fixed stride. Each ReadAt checks the range against the view's size, then
 * translates offsets into reads of the base. When a later read of several fails, the output is
 * already partly filled.
 */
#include "film/random_source.h"

#include <algorithm>

namespace kinema::film {

bool SliceSource::ReadAt(uint64_t offset, void* bytes, size_t count) {
  if (!Inside(offset, count, size_)) return false;
  return base_->ReadAt(offset_ + offset, bytes, count);
}

PieceSource::PieceSource(SourcePtr base, const std::vector<Piece>& pieces, uint64_t size)
    : base_(std::move(base)), size_(size) {
  // `at` is the offset within the view, and starts_[i] is where run i begins there. Pieces 100+50,
  // 150+30 and 400+20 become runs 100+80 and 400+20 with starts 0 and 80.
  uint64_t at = 0;
  for (const Piece& piece : pieces) {
    if (!pieces_.empty() && pieces_.back().at + pieces_.back().length == piece.at) {
      pieces_.back().length += piece.length;  // neighbours become one run
    } else {
      pieces_.push_back(piece);
      starts_.push_back(at);
    }
    at += piece.length;
  }
  // The size may cut the last piece short but never exceeds what the pieces hold.
  size_ = std::min(size_, at);
}

bool PieceSource::ReadAt(uint64_t offset, void* bytes, size_t count) {
  if (!Inside(offset, count, size_)) return false;
  auto* out = static_cast<uint8_t*>(bytes);
  // Finds the last run that starts at or before the offset. With starts 0 and 80, a read of 20 at
  // 70 takes 10 bytes from the first run and 10 from the second.
  size_t index = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  // The first start is 0, so index 0 means there are no runs.
  if (index == 0) return count == 0;
  --index;
  while (count > 0) {
    if (index >= pieces_.size()) return false;
    const uint64_t into = offset - starts_[index];
    const uint64_t take = std::min<uint64_t>(count, pieces_[index].length - into);
    if (!base_->ReadAt(pieces_[index].at + into, out, static_cast<size_t>(take))) return false;
    out += take;
    offset += take;
    count -= static_cast<size_t>(take);
    ++index;
  }
  return true;
}

bool StrideSource::ReadAt(uint64_t offset, void* bytes, size_t count) {
  if (!Inside(offset, count, Size())) return false;
  auto* out = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    const uint64_t unit = offset / block_, into = offset % block_;
    // Stops at the block's end, so each later turn begins a new block. With blocks of 10, stride
    // 16, skip 4 and first 0, offset 25 is read at 41, for at most 5 bytes.
    const uint64_t take = std::min<uint64_t>(count, block_ - into);
    if (!base_->ReadAt(first_ + unit * stride_ + skip_ + into, out, static_cast<size_t>(take))) return false;
    out += take;
    offset += take;
    count -= static_cast<size_t>(take);
  }
  return true;
}

}  // namespace kinema::film
