// The processor's window onto video memory: what a mapping that leaves every
// slot where it was keeps, and when the processor's writes reach memory.
#include "machine/video_memory.h"

#include <gtest/gtest.h>

namespace kinema::machine {
namespace {

constexpr uint32_t kSlot = VideoMemory::kSlotBytes;
constexpr int64_t kNone = VideoMemory::kUnmapped;

TEST(VideoMemoryWindow, TheSameMappingAgainLeavesWritesInTheWindowUntilTheWriteBack) {
  VideoMemory vram(1 << 20);
  const VideoMemory::SlotBases bases = {5 * kSlot, 6 * kSlot, 7 * kSlot, 8 * kSlot};
  vram.Map(bases);
  vram.window()[kSlot + 3] = 0x5A;
  // A base given again modulo the memory's size is the same memory.
  EXPECT_FALSE(vram.Map({5 * kSlot, 6 * kSlot + (1 << 20), 7 * kSlot, 8 * kSlot}));
  EXPECT_EQ(vram.window()[kSlot + 3], 0x5A);
  EXPECT_EQ(vram.At(6 * kSlot + 3), 0x00);  // not written back yet
  EXPECT_TRUE(vram.Sync());
  EXPECT_EQ(vram.At(6 * kSlot + 3), 0x5A);
  EXPECT_FALSE(vram.Sync());

  // Written again, then the window moves: the write goes back with the move.
  vram.window()[2 * kSlot] = 0x77;
  vram.Map(bases);
  EXPECT_TRUE(vram.Map({0, kSlot, 2 * kSlot, 3 * kSlot}));
  EXPECT_EQ(vram.At(7 * kSlot), 0x77);
  EXPECT_EQ(vram.window()[2 * kSlot], 0x00);
}

TEST(VideoMemoryWindow, UnmappedSlotsForgetWritesAtEveryMapping) {
  VideoMemory vram(1 << 20);
  const VideoMemory::SlotBases dual = {2 * kSlot, 9 * kSlot, kNone, kNone};
  vram.Map(dual);
  vram.window()[2 * kSlot + 1] = 0x12;  // nothing answers there
  vram.window()[4] = 0x34;
  vram.Map(dual);
  EXPECT_EQ(vram.window()[2 * kSlot + 1], 0xFF);
  EXPECT_EQ(vram.window()[4], 0x34);
  // A slot that loses its mapping writes back first.
  EXPECT_TRUE(vram.Map({kNone, 9 * kSlot, kNone, kNone}));
  EXPECT_EQ(vram.At(2 * kSlot + 4), 0x34);
  EXPECT_EQ(vram.window()[4], 0xFF);
}

}  // namespace
}  // namespace kinema::machine
