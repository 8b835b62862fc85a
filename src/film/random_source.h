// Bytes read at any offset: a file, a disk inside an image, a partition, a
// file inside a partition. The image reader reaches its bytes only through
// this, so the native programs (a file descriptor) and the web page (a file
// the browser holds) share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kinema::film {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads `count` bytes at `offset`: false unless all of them lie inside and
  // were read.
  virtual bool ReadAt(uint64_t offset, void* bytes, size_t count) = 0;
};

using SourcePtr = std::shared_ptr<RandomSource>;

// `size` bytes of `base` from `offset` (a partition, an extent, a container's
// data after its header). The caller has checked that they lie inside.
class SliceSource : public RandomSource {
 public:
  SliceSource(SourcePtr base, uint64_t offset, uint64_t size)
      : base_(std::move(base)), offset_(offset), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* bytes, size_t count) override;

 private:
  SourcePtr base_;
  uint64_t offset_, size_;
};

// Pieces of `base` one after the other: the sectors of a D88 disk in their
// order, the clusters of a FAT file as runs of neighbours. A read finds its
// first piece by a binary search.
class PieceSource : public RandomSource {
 public:
  struct Piece {
    uint64_t at;      // offset in base
    uint64_t length;  // bytes
  };
  PieceSource(SourcePtr base, const std::vector<Piece>& pieces, uint64_t size);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* bytes, size_t count) override;
  size_t pieceCount() const { return pieces_.size(); }

 private:
  SourcePtr base_;
  std::vector<Piece> pieces_;
  std::vector<uint64_t> starts_;  // each piece's offset here
  uint64_t size_;
};

// Blocks of `block` bytes taken at `skip` bytes into each `stride`-byte unit of
// `base`: the 2,048 bytes of user data of raw 2,352-byte CD sectors.
class StrideSource : public RandomSource {
 public:
  StrideSource(SourcePtr base, uint64_t first, uint32_t stride, uint32_t skip, uint32_t block, uint64_t blocks)
      : base_(std::move(base)), first_(first), stride_(stride), skip_(skip), block_(block), blocks_(blocks) {}
  uint64_t Size() const override { return blocks_ * block_; }
  bool ReadAt(uint64_t offset, void* bytes, size_t count) override;

 private:
  SourcePtr base_;
  uint64_t first_;
  uint32_t stride_, skip_, block_;
  uint64_t blocks_;
};

// Whether [offset, offset + count) lies inside `size` bytes.
inline bool Inside(uint64_t offset, uint64_t count, uint64_t size) {
  return offset <= size && count <= size - offset;
}

}  // namespace kinema::film
