// The input's sound kept in scratch files: its length and peaks measured as
// it is read, the samples a --gain clips counted, and any stretch of it given
// back at a level, values beyond full scale scaled as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <vector>

#include "encode/spilled_sound.h"
#include "support/run.h"

namespace kinema::tools {
namespace {

// Three parts: plain 16-bit samples, then the part where sound first goes
// beyond full scale (its earlier samples as their 16-bit values say), then
// one beyond full scale throughout.
struct Parts {
  std::vector<std::vector<int16_t>> samples = {{100, -200, 300}, {400, 32767, -32768, 5}, {32767, 7}};
  std::vector<std::vector<float>> beyond = {{}, {400 / 32768.0f, 1.5f, -1.25f, 5 / 32768.0f}, {2.0f, 7 / 32768.0f}};
  size_t next = 0;
  Result<bool> operator()(std::vector<int16_t>& s, std::vector<float>& b) {
    if (next == samples.size()) return false;
    s = samples[next];
    b = beyond[next++];
    return true;
  }
};

TEST(SpilledSound, MeasuresAsItReadsAndGivesAnyStretchBackAtItsLevel) {
  testing::TempDir dir;
  Parts parts;
  SpilledSound sound;
  const double gain = 0.5;
  ASSERT_TRUE(sound.Read(std::ref(parts), dir / "F.VPK", &gain).ok());
  EXPECT_EQ(sound.count(), 9u);
  EXPECT_DOUBLE_EQ(sound.highest(), 2.0 * 32768);
  EXPECT_DOUBLE_EQ(sound.lowest(), -1.25 * 32768);
  EXPECT_EQ(sound.clippedAtGain(), 1u) << "only 2.0 of full scale stays beyond 16 bits at half";

  std::vector<int16_t> taken;
  ASSERT_TRUE(sound.Take(0, 100, taken).ok());
  EXPECT_EQ(taken, (std::vector<int16_t>{100, -200, 300, 400, 32767, -32768, 5, 32767, 7})) << "factor 1: as read";
  sound.SetFactor(gain);
  const std::vector<int16_t> half = {50, -100, 150, 200, 24576, -20480, 3, 32767, 4};  // rounded half away from 0
  for (uint64_t first = 0; first < 9; ++first) {
    for (size_t count : {1u, 2u, 5u, 20u}) {
      ASSERT_TRUE(sound.Take(first, count, taken).ok());
      const size_t end = std::min<size_t>(9, first + count);
      EXPECT_EQ(taken, std::vector<int16_t>(half.begin() + static_cast<long>(first), half.begin() + static_cast<long>(end)))
          << "from " << first << ", " << count;
    }
  }
  ASSERT_TRUE(sound.Take(9, 4, taken).ok());
  EXPECT_TRUE(taken.empty());
}

TEST(SpilledSound, GainOfOneCountsOnlyWhatWasClippedAsItWasRead) {
  testing::TempDir dir;
  Parts parts;
  SpilledSound sound;
  const double one = 1;
  ASSERT_TRUE(sound.Read(std::ref(parts), dir / "F.VPK", &one).ok());
  EXPECT_EQ(sound.clippedAtGain(), 3u);
}

TEST(SpilledSound, AnErrorWhileReadingIsTheError) {
  testing::TempDir dir;
  SpilledSound sound;
  const Status read = sound.Read([](std::vector<int16_t>&, std::vector<float>&) -> Result<bool> {
    return Error::Input("clip.mkv: cannot decode its sound");
  }, dir / "F.VPK", nullptr);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(), "clip.mkv: cannot decode its sound");
}

}  // namespace
}  // namespace kinema::tools
