#include "machine/video_memory.h"

#include <algorithm>
#include <cstring>

namespace kinema::machine {

VideoMemory::VideoMemory(uint32_t bytes)
    : memory_(bytes, 0), mask_(bytes - 1), window_(kSlots * kSlotBytes, 0xFF), loaded_(window_) {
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
    const uint32_t start = static_cast<uint32_t>(bases_[slot]);
    for (uint32_t i = 0; i < kSlotBytes; ++i) {
      if (now[i] == before[i]) continue;
      uint8_t& target = memory_[(start + i) & mask_];
      if (target != now[i]) changed = true;
      target = now[i];
      before[i] = now[i];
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
  loaded_ = window_;
}

}  // namespace kinema::machine
