// The accelerator's video memory and the processor's window onto it.
//
// Video memory is 1, 2 or 4 MB; every address is taken modulo its size, as the
// chip decodes only the address lines it has. The processor sees it through a
// 64 KB window buffer made of four 16 KB slots, each standing for 16 KB of
// video memory from some address (or for nothing). The player's pointer
// addresses the buffer directly; the buffer is written back into video memory
// before anything in the chip reads video memory (a BitBlt, the screen image,
// a new mapping) and loaded again after anything in the chip wrote it.
//
// Finding what the processor wrote, with no hook on its writes: while no two
// mapped slots show overlapping memory, each slot holds exactly its memory
// except where the processor wrote, so a write-back compares every mapped byte
// with video memory itself and copies the runs that differ. No assumption is
// made about where the processor writes: every byte of every mapped slot is
// compared at every write-back, so no write is lost. A new mapping loads only
// the slots whose base changed; unmapped slots read all ones again. A mapping
// that leaves every slot on its memory writes nothing back: the next
// write-back (before a BitBlt, the screen image or a move) finds those writes. While two
// slots overlap (GR9 = GRA), a write through one leaves the other stale, so
// the window is compared against a copy of what was loaded instead, and every
// slot is loaded again at each new mapping.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kinema::machine {

class VideoMemory {
 public:
  static constexpr uint32_t kSlotBytes = 16384;
  static constexpr int kSlots = 4;
  static constexpr int64_t kUnmapped = -1;
  using SlotBases = std::array<int64_t, kSlots>;

  explicit VideoMemory(uint32_t bytes);
  // Power-on: memory cleared, nothing mapped (the window reads all ones).
  void Reset();

  uint32_t size() const { return static_cast<uint32_t>(memory_.size()); }
  uint8_t At(uint32_t address) const { return memory_[address & mask_]; }
  // Whole memory, for the BitBlt engine and the screen (after Sync()).
  std::vector<uint8_t>& bytes() { return memory_; }

  uint8_t* window() { return window_.data(); }
  // Writes the window back and loads it for the new slot bases. Bases on the
  // memory they were on leave the window to the next write-back.
  bool Map(const SlotBases& bases);
  // Puts what the processor wrote through the window into video memory.
  // True when that changed a byte.
  bool Sync();
  // Loads the window again after video memory changed behind it.
  void Reload();

 private:
  bool Overlapping(const SlotBases& bases) const;
  bool ShowSame(int64_t a, int64_t b) const;  // both mapped, to the same memory
  void LoadSlot(int slot);
  bool SyncAgainstMemory();
  bool SyncAgainstLoaded();
  static bool CopyDiffering(uint8_t* target, const uint8_t* now, uint32_t count);
  static bool MergeWritten(uint8_t* target, const uint8_t* now, uint8_t* before, uint32_t count);

  std::vector<uint8_t> memory_;
  uint32_t mask_;
  std::vector<uint8_t> window_;
  std::vector<uint8_t> loaded_;  // while slots overlap: the window as last loaded, to find what the processor wrote
  SlotBases bases_;
  bool overlapping_ = false;
};

}  // namespace kinema::machine
