// build/kinema /test as a user runs it: keys from the key script, the colour
// bars in the screen captures.
#include <gtest/gtest.h>

#include <filesystem>

#include "film/png_file.h"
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

TEST(DisplayTestProgram, SaysSoWhenThereIsNoBuiltInAccelerator) {
  testing::RunResult run = testing::RunPlayer({"/test"}, {{"KINEMA_MACHINE", "accel=none"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 内蔵GAは存在しません.\n
  EXPECT_NE(run.out.find("\x93\xE0\x91\xA0GA\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kinema
