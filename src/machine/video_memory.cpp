#include "machine/video_memory.h"

#include <algorithm>
#include <cstring>

namespace kinema::machine {

namespace {
// A write-back compares a slot whole first, then in runs of this many bytes to
// copy only the runs that the processor wrote.
constexpr uint32_t kRunBytes = 512;
}  // namespace

VideoMemory::VideoMemory(uint32_t bytes)
    : memory_(bytes, 0), mask_(bytes - 1), window_(kSlots * kSlotBytes, 0xFF), loaded_(window_) {
  bases_.fill(kUnmapped);
}

void VideoMemory::Reset() {
  std::fill(memory_.begin(), memory_.end(), 0);
  std::fill(window_.begin(), window_.end(), 0xFF);
  loaded_ = window_;
  bases_.fill(kUnmapped);
  overlapping_ = false;
}

bool VideoMemory::Overlapping(const SlotBases& bases) const {
  for (int i = 0; i < kSlots; ++i) {
    for (int j = i + 1; j < kSlots; ++j) {
      if (bases[i] == kUnmapped || bases[j] == kUnmapped) continue;
      const uint32_t apart = (static_cast<uint32_t>(bases[j]) - static_cast<uint32_t>(bases[i])) & mask_;
      if (apart < kSlotBytes || size() - apart < kSlotBytes) return true;
    }
  }
  return false;
}

bool VideoMemory::ShowSame(int64_t a, int64_t b) const {
  return a != kUnmapped && b != kUnmapped && ((static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b)) & mask_) == 0;
}

bool VideoMemory::Map(const SlotBases& bases) {
  bool moved = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    moved |= !ShowSame(bases[slot], bases_[slot]) && (bases[slot] != kUnmapped || bases_[slot] != kUnmapped);
  }
  if (!moved && !overlapping_) {
    // Every mapped slot stays on its memory (the window's second register
    // written with the block it had): what the processor wrote there goes
    // back at the next write-back, which comes before anything reads video
    // memory. Unmapped slots forget what was written into them all the same.
    for (int slot = 0; slot < kSlots; ++slot) {
      if (bases[slot] == kUnmapped) LoadSlot(slot);
    }
    return false;
  }
  const bool changed = Sync();
  const SlotBases before = bases_;
  const bool wasOverlapping = overlapping_;
  bases_ = bases;
  overlapping_ = Overlapping(bases);
  if (wasOverlapping || overlapping_) {
    Reload();
    return changed;
  }
  // After the write-back every mapped slot holds its memory: only moved slots
  // need loading, and unmapped ones forget what the processor wrote into them.
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!ShowSame(bases[slot], before[slot])) LoadSlot(slot);
  }
  return changed;
}

bool VideoMemory::Sync() { return overlapping_ ? SyncAgainstLoaded() : SyncAgainstMemory(); }

// Each mapped slot differs from its memory only where the processor wrote.
// Addresses wrap at the end of video memory.
bool VideoMemory::SyncAgainstMemory() {
  bool changed = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (bases_[slot] == kUnmapped) continue;
    const uint8_t* now = window_.data() + slot * kSlotBytes;
    // The slot's memory in at most two runs: up to the end of video memory, and on from address 0.
    const uint32_t start = static_cast<uint32_t>(bases_[slot]) & mask_;
    const uint32_t first = std::min(kSlotBytes, size() - start);
    changed |= CopyDiffering(memory_.data() + start, now, first);
    if (first < kSlotBytes) changed |= CopyDiffering(memory_.data(), now + first, kSlotBytes - first);
  }
  return changed;
}

bool VideoMemory::CopyDiffering(uint8_t* target, const uint8_t* now, uint32_t count) {
  if (std::memcmp(target, now, count) == 0) return false;
  for (uint32_t at = 0; at < count; at += kRunBytes) {
    const uint32_t run = std::min(kRunBytes, count - at);
    if (std::memcmp(target + at, now + at, run) != 0) std::memcpy(target + at, now + at, run);
  }
  return true;
}

// Only the bytes that the processor changed since the window was loaded go
// back, so two slots showing the same memory cannot undo each other's writes
// with stale bytes.
bool VideoMemory::SyncAgainstLoaded() {
  bool changed = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (bases_[slot] == kUnmapped) continue;
    uint8_t* now = window_.data() + slot * kSlotBytes;
    uint8_t* before = loaded_.data() + slot * kSlotBytes;
    if (std::memcmp(now, before, kSlotBytes) == 0) continue;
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

void VideoMemory::LoadSlot(int slot) {
  uint8_t* to = window_.data() + slot * kSlotBytes;
  if (bases_[slot] == kUnmapped) {
    std::memset(to, 0xFF, kSlotBytes);  // nothing answers: the bus floats high
    return;
  }
  const uint32_t start = static_cast<uint32_t>(bases_[slot]) & mask_;
  const uint32_t first = std::min(kSlotBytes, size() - start);
  std::memcpy(to, memory_.data() + start, first);
  if (first < kSlotBytes) std::memcpy(to + first, memory_.data(), kSlotBytes - first);
}

void VideoMemory::Reload() {
  for (int slot = 0; slot < kSlots; ++slot) LoadSlot(slot);
  if (overlapping_) loaded_ = window_;
}

}  // namespace kinema::machine
