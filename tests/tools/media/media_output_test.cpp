// The kinds of video export writes, each from its row: the extensions known
// and named, what a kind that holds no sound and a codec that colours pixels
// in pairs say in the description, and a stereo sound turned to another rate
// and channel count.
#include "media/media_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/paths.h"
#include "media/media_input.h"
#include "support/run.h"

namespace kinema::tools {
namespace {

TEST(VideoKinds, EveryKindIsNamedAndNoOtherExtension) {
  for (const char* extension : {"mp4", "mkv", "webm", "avi", "mov", "gif", "nut"}) {
    EXPECT_STRNE(VideoKindName(extension), "") << extension;
  }
  for (const char* extension : {"MP4", "wav", "png", "matroska", ""}) {
    EXPECT_STREQ(VideoKindName(extension), "") << extension;
  }
  EXPECT_EQ(VideoKindList(), ".mp4, .mkv, .webm, .avi, .mov, .gif, .nut");
}

RgbPicture Grey(int width, int height) {
  return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0x80)};
}

// A 33 x 17 picture with sound at 16,537.5 pairs a second, two frames: what
// the description says of each kind, and that the file is whole.
TEST(VideoKinds, TheDescriptionSaysWhatTheKindsRowMadeOfThePictureAndSound) {
  struct Case {
    const char* extension;
    const char* pictureCodec;  // the description's start
    bool padded;               // 4:2:0: one column and line more
    bool soundLeftOut;
  };
  const Case cases[] = {
      {"mkv", "ffv1", false, false},
      {"nut", "ffv1", false, false},
      {"gif", "gif", false, true},
      {"avi", "mpeg4", true, false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string out = dir / (std::string("clip.") + c.extension);
    VideoWriter video;
    ASSERT_TRUE(video.Open(out, out, 33, 17, 15, 1, 33075, 2)) << c.extension;
    const std::string description = video.description();
    EXPECT_EQ(description.rfind(c.pictureCodec, 0), 0u) << description;
    EXPECT_EQ(description.find("padded to 34 x 18") != std::string::npos, c.padded) << description;
    EXPECT_EQ(description.find("holds no sound") != std::string::npos, c.soundLeftOut) << description;
    EXPECT_EQ(video.hasSound(), !c.soundLeftOut) << c.extension;
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(video.AddPicture(Grey(33, 17)));
    if (video.hasSound()) {
      ASSERT_TRUE(video.AddSound(std::vector<int16_t>(2 * 2205, 0)));
    }
    ASSERT_TRUE(video.Finish()) << c.extension;
    EXPECT_TRUE(Exists(out)) << c.extension;
  }
}

TEST(SoundResampling, TheSameRateAndChannelsAreKeptAndOthersScaleTheLength) {
  std::vector<int16_t> stereo;
  for (int i = 0; i < 44100; ++i) {
    stereo.push_back(static_cast<int16_t>(i % 1000));
    stereo.push_back(static_cast<int16_t>(-(i % 1000)));
  }
  std::vector<int16_t> out;
  ASSERT_TRUE(ResampleSound(stereo, 44100, 2, 44100, 2, out));
  EXPECT_EQ(out, stereo);
  ASSERT_TRUE(ResampleSound(stereo, 44100, 2, 22050, 2, out));
  EXPECT_NEAR(static_cast<double>(out.size()), 2 * 22050.0, 2 * 64.0);
  ASSERT_TRUE(ResampleSound(stereo, 44100, 2, 44100, 1, out));
  EXPECT_NEAR(static_cast<double>(out.size()), 44100.0, 64.0);
}

}  // namespace
}  // namespace kinema::tools
