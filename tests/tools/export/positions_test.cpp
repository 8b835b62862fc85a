// Places in a film as --from, --to and --frames take them: frame numbers as
// before, times as ffmpeg writes them, and the frame a time names in the
// film's own timeline.
#include <gtest/gtest.h>

#include "export/positions.h"

namespace kinema::tools {
namespace {

TEST(FilmPositions, FramesAndTimesInEveryForm) {
  constexpr uint64_t kNone = ~uint64_t{0};
  const struct {
    const char* text;
    uint64_t frame;         // kNone: a time
    uint64_t microseconds;  // kNone: refused
  } cases[] = {
      {"0", 0, 0},
      {"120", 120, 0},  // a bare number stays a frame, as it always was
      {"#120", 120, 0},
      {"#0", 0, 0},
      {"5s", kNone, 5000000},
      {"5.5", kNone, 5500000},
      {"5.", kNone, 5000000},
      {"0.0666667", kNone, 66666},  // past the microsecond, digits count for nothing
      {"1:30", kNone, 90000000},
      {"01:02:03.5", kNone, 3723500000},
      {"90:00", kNone, 5400000000},
      {"1:05.25", kNone, 65250000},
      {"1500ms", kNone, 1500000},
      {"2.5ms", kNone, 2500},
      {"250us", kNone, 250},
      {"", kNone, kNone},
      {"#", kNone, kNone},
      {"#5s", kNone, kNone},
      {"-5", kNone, kNone},
      {"five", kNone, kNone},
      {"1:75", kNone, kNone},
      {"1:2:3:4", kNone, kNone},
      {"1:30s", kNone, kNone},
      {"5 s", kNone, kNone},
      {"5h", kNone, kNone},
      {".5", kNone, kNone},
      {"99999999999999999999", kNone, kNone},
      {"9999999999:00:00", kNone, kNone},
  };
  for (const auto& c : cases) {
    const Result<FilmPosition> position = ParsePosition("--from", c.text);
    if (c.frame == kNone && c.microseconds == kNone) {
      ASSERT_FALSE(position) << c.text;
      EXPECT_EQ(position.error().kind(), ErrorKind::Usage) << c.text;
      EXPECT_EQ(position.error().message().rfind(std::string("--from ") + c.text, 0), 0u) << position.error().message();
      continue;
    }
    ASSERT_TRUE(position) << c.text << ": " << position.error().message();
    EXPECT_EQ(position->IsTime(), c.frame == kNone) << c.text;
    EXPECT_EQ(c.frame == kNone ? position->microseconds : position->frame, c.frame == kNone ? c.microseconds : c.frame)
        << c.text;
    EXPECT_EQ(position->text, c.text);
  }
}

TEST(FilmPositions, ARangeIsTwoPlacesEitherSideOfItsDash) {
  const auto range = ParsePositionRange("0:05-#300");
  ASSERT_TRUE(range) << range.error().message();
  EXPECT_EQ(range->first.microseconds, 5000000u);
  EXPECT_EQ(range->second.frame, 300u);
  EXPECT_FALSE(range->second.IsTime());
  EXPECT_EQ(range->first.option, "--frames");
  for (const char* bad : {"two", "5", "-5", "5-", "1-2-3", "1:00-x"}) {
    const auto refused = ParsePositionRange(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message().rfind(std::string("--frames ") + bad + ": give the range as A-B", 0), 0u)
        << refused.error().message();
  }
}

// Frame n starts at n x interval / 60 s: a time counts the frames that start
// before it, so that --from t takes the first frame at t or later and --to t
// the last before it, and --from a --to b then --from b take every frame once.
TEST(FilmPositions, ATimeCountsTheFramesThatStartBeforeIt) {
  const struct {
    uint64_t microseconds;
    uint32_t interval;
    uint64_t frames;
  } cases[] = {
      {0, 4, 0},
      {1, 4, 1},
      {66666, 4, 1},   // frame 1 starts at 1/15 s, 66,666.7 us
      {66667, 4, 2},
      {200000, 4, 3},  // exactly where frame 3 starts: it is not before
      {5000000, 4, 75},
      {5000000, 1, 300},
      {5000000, 60, 5},
      {90000000, 4, 1350},
      {uint64_t{10000000000} * 1000000, 1, uint64_t{600000000000}},  // the longest time taken
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FramesStartingBefore(c.microseconds, c.interval), c.frames) << c.microseconds << " us, interval " << c.interval;
  }
}

}  // namespace
}  // namespace kinema::tools
