#include "machine/video_memory.h"

#include <algorithm>
#include <cstring>

namespace kinema::machine {

VideoMemory::VideoMemory(uint32_t bytes)
    : memory_(bytes, 0), mask_(bytes - 1), window_(kSlots * kSlotBytes, 0xFF), loaded_(window_) {
  bases_.fill(kUnmapped);
}

void VideoMemory::Reset() {
  std::fill(memory_.begin(), memory_.end(), 0);
  std::fill(window_.begin(), window_.end(), 0xFF);
  loaded_ = window_;
  bases_.fill(kUnmapped);
}

bool VideoMemory::Map(const SlotBases& bases) {
  bool changed = Sync();
  bases_ = bases;
  Reload();
  return changed;
}

// Only the bytes that the processor changed since the window was loaded go
// back, so two slots showing the same memory (GR9 = GRA) cannot undo each
// other's writes with stale bytes. Addresses wrap at the end of video memory.
bool VideoMemory::Sync() {
  bool changed = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (bases_[slot] == kUnmapped) continue;
    uint8_t* now = window_.data() + slot * kSlotBytes;
    uint8_t* before = loaded_.data() + slot * kSlotBytes;
    if (std::memcmp(now, before, kSlotBytes) == 0) continue;
    // The slot's memory in at most two runs: up to the end of video memory, and on from address 0.
    const uint32_t start = static_cast<uint32_t>(bases_[slot]) & mask_;
    const uint32_t first = std::min(kSlotBytes, size() - start);
    changed |= MergeWritten(memory_.data() + start, now, before, first);
    if (first < kSlotBytes) changed |= MergeWritten(memory_.data(), now + first, before + first, kSlotBytes - first);
  }
  return changed;
}

// Eight bytes a step: the bytes in which `now` differs from `before` go to
// `target`, and `before` learns them. True when that changed `target`.
bool VideoMemory::MergeWritten(uint8_t* target, const uint8_t* now, uint8_t* before, uint32_t count) {
  constexpr uint64_t kLowBits = 0x0101010101010101;
  uint64_t changedBits = 0;
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t n, b, t;
    std::memcpy(&n, now + i, 8);
    std::memcpy(&b, before + i, 8);
    uint64_t diff = n ^ b;
    if (diff == 0) continue;
    // 0xFF in every byte that the processor wrote, 0x00 elsewhere.
    diff |= diff >> 4;
    diff |= diff >> 2;
    diff |= diff >> 1;
    const uint64_t written = (diff & kLowBits) * 0xFF;
    std::memcpy(&t, target + i, 8);
    const uint64_t merged = (t & ~written) | (n & written);
    changedBits |= merged ^ t;
    std::memcpy(target + i, &merged, 8);
    std::memcpy(before + i, &n, 8);
  }
  for (; i < count; ++i) {
    if (now[i] == before[i]) continue;
    changedBits |= target[i] ^ now[i];
    target[i] = now[i];
    before[i] = now[i];
  }
  return changedBits != 0;
}

void VideoMemory::Reload() {
  for (int slot = 0; slot < kSlots; ++slot) {
    uint8_t* to = window_.data() + slot * kSlotBytes;
    if (bases_[slot] == kUnmapped) {
      std::memset(to, 0xFF, kSlotBytes);  // nothing answers: the bus floats high
      continue;
    }
    uint32_t start = static_cast<uint32_t>(bases_[slot]) & mask_;
    uint32_t first = std::min(kSlotBytes, size() - start);
    std::memcpy(to, memory_.data() + start, first);
    if (first < kSlotBytes) std::memcpy(to + first, memory_.data(), kSlotBytes - first);
  }
  loaded_ = window_;
}

}  // namespace kinema::machine
