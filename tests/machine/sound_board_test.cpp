// The 86 board's PCM FIFO as the player counts on it: how fast each rate code
// drains it, the interrupt when the level falls to the threshold (and again
// for a FIFO that the handler leaves starving), the bytes it takes and drops,
// and the order in which they reach the output.
#include "machine/sound_board.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/bus.h"

namespace kinema::machine {
namespace {

constexpr uint8_t kRun = 0x80, kInterruptOn = 0x20, kFlag = 0x10, kReset = 0x08;

// A board on a bus of its own, its interrupts counted and its output kept.
struct Board {
  Bus bus;
  int interrupts = 0;
  std::vector<uint8_t> played;
  SoundBoard board{bus, {}, IrqLine([this] { ++interrupts; }),
                   [this](const uint8_t* bytes, size_t count, uint32_t, uint8_t) {
                     played.insert(played.end(), bytes, bytes + count);
                   }};

  Board() { board.Reset(); }
  // `count` bytes into the FIFO, the i-th of them i & 0xFF.
  void Fill(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    board.OutString(SoundBoard::kDataPort, bytes.data(), bytes.size());
  }
  // The threshold in 128-byte steps (less one), as the player sets it: 0xA46A
  // takes it while the interrupt bit is set.
  void SetThreshold(uint8_t value) {
    board.Out(SoundBoard::kControlPort, kInterruptOn);
    board.Out(SoundBoard::kSetupPort, value);
    board.Out(SoundBoard::kControlPort, 0);
  }
  uint8_t Control() { return board.In(SoundBoard::kControlPort); }
};

// Each rate code drains whole sample pairs of 4 bytes at its own rate: what
// 10 ms of playing takes out of a full FIFO.
TEST(PcmFifo, EachRateCodeDrainsWholeSamplePairsAtItsRate) {
  struct Case {
    uint8_t rateCode;
    uint32_t bytesIn10Ms;  // floor(rate x 10 ms) pairs
  };
  const Case cases[] = {{0, 441 * 4}, {1, 330 * 4}, {2, 220 * 4}, {3, 165 * 4},
                        {4, 110 * 4}, {5, 82 * 4},  {6, 55 * 4},  {7, 41 * 4}};
  for (const Case& c : cases) {
    Board b;
    b.Fill(SoundBoard::kFifoBytes);
    b.bus.AdvanceTo(5'000'000);
    EXPECT_TRUE(b.played.empty()) << "a stopped FIFO keeps its bytes";
    b.board.Out(SoundBoard::kControlPort, static_cast<uint8_t>(kRun | c.rateCode));
    b.bus.AdvanceTo(15'000'000);
    EXPECT_EQ(b.board.bytesPlayed(), c.bytesIn10Ms) << "rate code " << int{c.rateCode};
    EXPECT_EQ(b.board.level(), SoundBoard::kFifoBytes - c.bytesIn10Ms);
  }
}

// The interrupt comes when the level falls to the threshold, once, with the
// flag (0xA468 bit 4) set; writing the control byte without the flag clears it.
TEST(PcmFifo, TheLevelFallingToTheThresholdInterruptsOnceAndSetsTheFlag) {
  Board b;
  b.SetThreshold(0x7E);  // 16,256 bytes
  EXPECT_EQ(b.board.thresholdBytes(), 16256u);
  b.Fill(16256 + 4 * 441);  // 441 pairs above it: 10 ms at 44,100 Hz
  b.board.Out(SoundBoard::kControlPort, kRun | kInterruptOn);
  EXPECT_EQ(b.board.NextEventTime(), 10'000'000u);
  b.bus.AdvanceTo(9'999'999);
  EXPECT_EQ(b.interrupts, 0);
  EXPECT_EQ(b.Control() & kFlag, 0);
  b.bus.AdvanceTo(10'000'000);
  EXPECT_EQ(b.interrupts, 1);
  EXPECT_EQ(b.board.level(), 16256u);
  EXPECT_EQ(b.Control() & kFlag, kFlag);
  b.bus.AdvanceTo(20'000'000);
  EXPECT_EQ(b.interrupts, 1) << "below the threshold the level does not cross it again";
  b.board.Out(SoundBoard::kControlPort, kRun | kInterruptOn);  // the handler clears the flag
  EXPECT_EQ(b.Control() & kFlag, 0);
  EXPECT_EQ(b.Control() & (kRun | kInterruptOn), kRun | kInterruptOn);

  // Without the interrupt bit the crossing is not told.
  Board quiet;
  quiet.SetThreshold(0x7E);
  quiet.Fill(16256 + 4 * 441);
  quiet.board.Out(SoundBoard::kControlPort, kRun);
  quiet.bus.AdvanceTo(20'000'000);
  EXPECT_EQ(quiet.interrupts, 0);
  EXPECT_EQ(quiet.Control() & kFlag, 0);
}

// A film without sound: the handler adds nothing, so the FIFO stays below its
// threshold; the board asks again each time the space it asked for (32,768
// bytes less the threshold) would have played, once its flag is cleared.
TEST(PcmFifo, AStarvingFifoAsksAgainEachTimeTheSpaceItAskedForWouldHavePlayed) {
  Board b;
  b.SetThreshold(0x7E);
  b.board.Out(SoundBoard::kControlPort, kRun | kInterruptOn);  // empty, at time 0
  // 16,512 bytes are 4,128 pairs: 93.605 ms at 44,100 Hz.
  EXPECT_EQ(b.board.NextEventTime(), 93'605'443u);
  b.bus.AdvanceTo(93'605'443);
  EXPECT_EQ(b.interrupts, 1);
  b.bus.AdvanceTo(2 * 93'605'443);
  EXPECT_EQ(b.interrupts, 1) << "not while the flag is still set";
  b.board.Out(SoundBoard::kControlPort, kRun | kInterruptOn);
  b.bus.AdvanceTo(280'816'326);  // 12,384 pairs after the start, the next point of the same schedule
  EXPECT_EQ(b.interrupts, 1);
  b.bus.AdvanceTo(280'816'327);
  EXPECT_EQ(b.interrupts, 2);
  EXPECT_TRUE(b.played.empty());
}

// The FIFO holds 32,768 bytes: more are dropped (and counted), the reset bit
// empties it, and what leaves reaches the output in the order written, across
// the ring's wrap.
TEST(PcmFifo, ItHoldsItsSizeDropsTheRestAndPlaysInOrder) {
  Board b;
  b.Fill(SoundBoard::kFifoBytes + 10);
  EXPECT_EQ(b.board.level(), SoundBoard::kFifoBytes);
  EXPECT_EQ(b.board.bytesLost(), 10u);
  b.board.Out(SoundBoard::kControlPort, kReset);
  b.board.Out(SoundBoard::kControlPort, 0);
  EXPECT_EQ(b.board.level(), 0u);

  b.Fill(SoundBoard::kFifoBytes - 400);
  b.board.Out(SoundBoard::kControlPort, kRun);
  b.bus.AdvanceTo(10'000'000);  // 1,764 bytes leave
  b.Fill(1000);                 // these wrap round the ring
  b.bus.AdvanceTo(1'000'000'000);
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < SoundBoard::kFifoBytes - 400; ++i) expected.push_back(static_cast<uint8_t>(i));
  for (size_t i = 0; i < 1000; ++i) expected.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(b.played, expected);
  EXPECT_EQ(b.board.level(), 0u);
}

// An empty running FIFO plays nothing; bytes written later start leaving one
// sample period after they arrive, not at once to catch up.
TEST(PcmFifo, BytesWrittenToAnEmptyRunningFifoLeaveFromTheirArrival) {
  Board b;
  b.board.Out(SoundBoard::kControlPort, kRun);
  b.bus.AdvanceTo(50'000'000);
  b.Fill(8);
  b.bus.AdvanceTo(50'000'000 + 22'675);  // one pair at 44,100 Hz is 22,675.7 ns
  EXPECT_EQ(b.board.bytesPlayed(), 0u);
  b.bus.AdvanceTo(50'000'000 + 22'676);
  EXPECT_EQ(b.board.bytesPlayed(), 4u);
  b.bus.AdvanceTo(50'000'000 + 45'352);
  EXPECT_EQ(b.board.bytesPlayed(), 8u);
}

}  // namespace
}  // namespace kinema::machine
