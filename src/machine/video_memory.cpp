#include "machine/video_memory.h"

#include <algorithm>
#include <cstring>

namespace kinema::machine {

VideoMemory::VideoMemory(uint32_t bytes)
    : memory_(bytes, 0), mask_(bytes - 1), window_(kSlots * kSlotBytes, 0xFF) {
  bases_.fill(kUnmapped);
}

bool VideoMemory::Map(const SlotBases& bases) {
  bool changed = Sync();
  bases_ = bases;
  Reload();
  return changed;
}

// A slot may begin anywhere (4 KB granularity) and run past the end of video
// memory, where the addresses wrap to its start: copy in at most two pieces.
bool VideoMemory::Sync() {
  bool changed = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (bases_[slot] == kUnmapped) continue;
    const uint8_t* from = window_.data() + slot * kSlotBytes;
    uint32_t start = static_cast<uint32_t>(bases_[slot]) & mask_;
    uint32_t first = std::min(kSlotBytes, size() - start);
    uint8_t* to = memory_.data() + start;
    if (std::memcmp(to, from, first) != 0) {
      std::memcpy(to, from, first);
      changed = true;
    }
    if (first < kSlotBytes) {
      if (std::memcmp(memory_.data(), from + first, kSlotBytes - first) != 0) {
        std::memcpy(memory_.data(), from + first, kSlotBytes - first);
        changed = true;
      }
    }
  }
  return changed;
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
}

}  // namespace kinema::machine
