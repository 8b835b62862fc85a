// build/kinema /test as a user runs it: keys from the key script, the colour
// bars in the screen captures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "film/png_file.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema {
namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb At(const film::RgbImage& image, int x, int y) {
  const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST(DisplayTestProgram, CapturesTheColourBarsAndEndsWithExitCodeZero) {
  testing::TempDir dir;
  testing::RunResult run = testing::RunPlayer(
      {"/test"}, {{"KINEMA_KEYS", "1s:RETURN 2s:RETURN 3s:RETURN"}, {"KINEMA_CAPTURE", dir.path()}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 内蔵GAを発見しました.\n
  EXPECT_NE(run.out.find("\x93\xE0\x91\xA0GA\x82\xF0\x94\xAD\x8C\xA9\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n"),
            std::string::npos);

  int bars = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    film::RgbImage image;
    ASSERT_TRUE(film::ReadPng(entry.path().string(), image)) << entry.path();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    if (At(image, 91, 100) != Rgb{0xFF, 0xFF, 0x00}) continue;
    ++bars;
    EXPECT_EQ(At(image, 90, 100), (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(At(image, 636, 100), (Rgb{0x00, 0x00, 0xFF}));
    EXPECT_EQ(At(image, 637, 100), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(image, 213, 300), (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(At(image, 639, 300), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(image, 320, 249), (Rgb{0, 0, 0}));
  }
  EXPECT_EQ(bars, 1);
}

// Headless without keys, the display test ends by itself: its first key and
// the one after the two warning lines are the ESCs of the key script's end.
// The run is the run of a script that gives those keys: the same trace, the
// same console text.
TEST(DisplayTestProgram, WithTheKeyScriptUsedUpEndsOnTheEscsItIsGiven) {
  struct Given {
    const char* keys;
    int escsAfterScript;
  };
  const Given runs[] = {{"", 2}, {"0ms:ESC", 1}, {"0ms:ESC 0ms:ESC", 0}};
  std::string firstTrace, firstOut;
  for (const Given& given : runs) {
    SCOPED_TRACE(given.keys);
    testing::TempDir dir;
    testing::RunResult run = testing::RunPlayer(
        {"/TEST"}, {{"KINEMA_KEYS", given.keys}, {"KINEMA_CLOCK", "fast"}, {"KINEMA_TRACE", dir / "trace.txt"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // 危険な場合はESCで終了して下さい.\n, and the cursor shown again
    EXPECT_NE(run.out.find("ESC\x82\xC5\x8F\x49\x97\xB9\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.\n\x1B[>5l"),
              std::string::npos);
    int said = 0;
    for (size_t at = 0; (at = run.err.find("giving it ESC", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, given.escsAfterScript) << run.err;
    const testing::Bytes bytes = testing::ReadFile(dir / "trace.txt");
    const std::string trace(bytes.begin(), bytes.end());
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.find("idle"), std::string::npos) << "no wait was needed";
    if (firstTrace.empty()) {
      firstTrace = trace;
      firstOut = run.out;
    }
    EXPECT_EQ(trace, firstTrace);
    EXPECT_EQ(run.out, firstOut);
  }
}

TEST(DisplayTestProgram, SaysSoWhenThereIsNoBuiltInAccelerator) {
  testing::RunResult run = testing::RunPlayer({"/test"}, {{"KINEMA_MACHINE", "accel=none"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 内蔵GAは存在しません.\n
  EXPECT_NE(run.out.find("\x93\xE0\x91\xA0GA\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kinema
