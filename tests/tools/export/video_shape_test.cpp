// The shape of an exported video as a player reads it (libavformat in this
// process, as ffprobe does): 4:2:0 colour at even dimensions in the lossy
// kinds, an odd picture padded by its last column, and the pixel's shape in
// every kind, so that the film shows 4:3 without being widened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/media_input.h"
#include "support/films.h"
#include "support/run.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace kinema::tools {
namespace {

using kinema::testing::RunResult;
using kinema::testing::RunTool;
using kinema::testing::TempDir;

struct VideoShape {
  std::string pixelFormat;
  int width = 0, height = 0;
  AVRational sampleAspect{0, 1};
};

// The first picture stream's layout, and the pixel shape that players take
// (the container's, else the codec's).
VideoShape ShapeOf(const std::string& path) {
  VideoShape shape;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return shape;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
      AVStream* stream = format->streams[index];
      const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
      shape.pixelFormat = name != nullptr ? name : "";
      shape.width = stream->codecpar->width;
      shape.height = stream->codecpar->height;
      shape.sampleAspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
    }
  }
  avformat_close_input(&format);
  return shape;
}

std::string Ratio(AVRational r) { return std::to_string(r.num) + ":" + std::to_string(r.den); }

// A silent SVD film of `width` x `height`; its pictures white when `white`.
void WriteFilm(const std::string& path, int width, int height, bool white = false) {
  kinema::testing::FilmSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  for (int i = 0; i < 3; ++i) {
    spec.frames.push_back(white ? kinema::testing::SolidPicture(width, height, 0xFFFE)
                                : kinema::testing::NumberedPicture(width, height, i + 40));
  }
  kinema::testing::WriteFile(path, kinema::testing::BuildSjv(spec));
}

struct ShapeCase {
  const char* out;
  std::vector<std::string> options;
  const char* pixelFormat;
  int width, height;
  const char* sampleAspect;
  bool padded;  // the report says so
};

void ExpectShapes(const std::string& film, const std::vector<ShapeCase>& cases, const TempDir& dir) {
  for (const ShapeCase& c : cases) {
    std::vector<std::string> args = {"export", film, dir / c.out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult result = RunTool(args);
    ASSERT_EQ(result.exitCode, 0) << c.out << ": " << result.err;
    const VideoShape shape = ShapeOf(dir / c.out);
    EXPECT_EQ(shape.pixelFormat, c.pixelFormat) << c.out;
    EXPECT_EQ(shape.width, c.width) << c.out;
    EXPECT_EQ(shape.height, c.height) << c.out;
    EXPECT_EQ(Ratio(shape.sampleAspect), c.sampleAspect) << c.out;
    EXPECT_EQ(result.err.find("padded to") != std::string::npos, c.padded) << c.out << ": " << result.err;
  }
}

// 198 x 128 widened to 247 x 128: every lossy kind pads it to 248 in 4:2:0,
// its pixels square as the 640 x 480 screen shows the widened picture; the
// lossless kinds keep it as it is; --chroma 444 asks for colour at every pixel.
TEST(VideoShape, AnOddPictureIsPaddedToEvenDimensionsIn420) {
  TempDir dir;
  WriteFilm(dir / "ODD.SVD", 198, 128, true);
  const std::vector<std::string> aspect = {"--aspect"};
  ExpectShapes(dir / "ODD.SVD",
               {{"odd.mp4", aspect, "yuv420p", 248, 128, "1:1", true},
                {"odd.mov", aspect, "yuv420p", 248, 128, "1:1", true},
                {"odd.webm", aspect, "yuv420p", 248, 128, "1:1", true},
                {"odd.avi", aspect, "yuv420p", 248, 128, "1:1", true},
                {"odd.mkv", aspect, "bgr0", 247, 128, "1:1", false},
                {"odd.nut", aspect, "bgr0", 247, 128, "1:1", false},
                {"full.mp4", {"--aspect", "--chroma", "444"}, "yuv444p", 247, 128, "1:1", false},
                {"full.webm", {"--aspect", "--chroma", "444"}, "yuv444p", 247, 128, "1:1", false},
                {"full.avi", {"--aspect", "--chroma", "444"}, "yuv420p", 248, 128, "1:1", true},
                {"stored.mp4", {}, "yuv420p", 198, 128, "5:4", false},
                {"stored.mkv", {}, "bgr0", 198, 128, "5:4", false}},
               dir);
  // The added column repeats the picture's last one: white, not a dark edge.
  VideoSource decoded;
  ASSERT_TRUE(decoded.Open(dir / "odd.mp4", 15, 1));
  std::vector<uint8_t> rgb;
  const Result<bool> first = decoded.Next(248, 128, rgb);
  ASSERT_TRUE(first && *first);
  for (int y = 0; y < 128; y += 9) {
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_GE(rgb[(static_cast<size_t>(y) * 248 + 247) * 3 + channel], 235) << "line " << y << " channel " << channel;
    }
  }
}

// A height that is odd too (a SjV header may give any) gets a line more.
TEST(VideoShape, AnOddHeightIsPaddedByALine) {
  TempDir dir;
  WriteFilm(dir / "ODD.SVD", 31, 17);
  ExpectShapes(dir / "ODD.SVD", {{"odd.webm", {}, "yuv420p", 32, 18, "5:4", true}}, dir);
}

// WebM gives the picture's shape as a whole display width: 198 stored
// pixels of 5:4 show 247.5 wide, said as 248.
TEST(VideoShape, WebmSaysTheShapeToTheNearestWholeWidth) {
  TempDir dir;
  WriteFilm(dir / "ODD.SVD", 198, 128);
  ExpectShapes(dir / "ODD.SVD", {{"stored.webm", {}, "yuv420p", 198, 128, "124:99", false}}, dir);
}

// 128 x 120 shows 4:3 on pixels of 5:4 in every kind, at any scale; widened
// to 160 x 120 its pixels are square.
TEST(VideoShape, TheStandardPictureCarriesItsShapeInEveryKind) {
  TempDir dir;
  WriteFilm(dir / "F.SVD", 128, 120);
  ExpectShapes(dir / "F.SVD",
               {{"f.mp4", {}, "yuv420p", 128, 120, "5:4", false},
                {"f.mov", {}, "yuv420p", 128, 120, "5:4", false},
                {"f.webm", {}, "yuv420p", 128, 120, "5:4", false},
                {"f.avi", {}, "yuv420p", 128, 120, "5:4", false},
                {"f.mkv", {}, "bgr0", 128, 120, "5:4", false},
                {"f.nut", {}, "bgr0", 128, 120, "5:4", false},
                {"f.gif", {}, "bgra", 128, 120, "5:4", false},
                {"large.webm", {"--scale", "3"}, "yuv420p", 384, 360, "5:4", false},
                {"wide.mp4", {"--aspect"}, "yuv420p", 160, 120, "1:1", false},
                {"wide.gif", {"--aspect"}, "bgra", 160, 120, "1:1", false}},
               dir);
}

}  // namespace
}  // namespace kinema::tools
