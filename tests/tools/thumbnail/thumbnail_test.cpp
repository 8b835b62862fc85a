// kinema-tool thumbnail: the poster or a frame as the player shows it
// (widened by 1.25, the same pixels that `export --aspect` writes), shrunk to
// fit the size asked for, written whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "film/png_file.h"
#include "support/films.h"
#include "support/run.h"
#include "thumbnail/thumbnail.h"

namespace kinema::tools {
namespace {

namespace fs = std::filesystem;
using kinema::testing::Bytes;
using kinema::testing::RunResult;
using kinema::testing::RunTool;
using kinema::testing::TempDir;
using kinema::testing::Listing;

// A picture with a gradient across and down, so that a picture cut, shifted
// or stretched wrongly shows.
Bytes Gradient(int width, int height, int seed) {
  Bytes picture;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red and blue take the seed, green does not, so two seeds give pictures that differ at
      // every pixel. At width 128 and seed 0 red runs from 0 to 31 across the line; std::max keeps
      // a side of one pixel from dividing by zero.
      const int red = (x * 31 / std::max(1, width - 1) + seed) % 32, green = y * 31 / std::max(1, height - 1),
                blue = (x + y + seed) % 32;
      // Five bits a colour, green highest, bit 0 left clear: 31 in all three gives 0xFFFE.
      const uint16_t pixel = static_cast<uint16_t>(green << 11 | red << 6 | blue << 1);
      // The high byte goes first.
      picture.push_back(static_cast<uint8_t>(pixel >> 8));
      picture.push_back(static_cast<uint8_t>(pixel));
    }
  }
  return picture;
}

struct FilmCase {
  const char* name;
  int width, height;  // as stored
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilmCase; failures then name the film and its size.
void PrintTo(const FilmCase& c, std::ostream* os) { *os << c.name << " " << c.width << "x" << c.height; }

// Frame 0 is the poster picture; frame 2 is one solid colour.
void WriteFilm(const std::string& path, const FilmCase& c) {
  kinema::testing::FilmSpec spec;
  spec.width = static_cast<uint16_t>(c.width);
  spec.height = static_cast<uint16_t>(c.height);
  // The same bytes become frame 0 below, so a thumbnail of the poster can be compared with the
  // exported frame 0.
  spec.poster = Gradient(c.width, c.height, 0);
  // 0x7C3E holds green 15, red 16 and blue 31: three different values, so channels in the wrong
  // order show even in a solid picture.
  const Bytes pictures[] = {spec.poster, Gradient(c.width, c.height, 9),
                            kinema::testing::SolidPicture(c.width, c.height, 0x7C3E)};
  // The kind is chosen from an upper-case copy, so D.svx takes the same branch as an upper-case
  // name, while the file keeps the name it was given in the path.
  std::string name = c.name;
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const Bytes& picture : pictures) {
    // A VPK film takes its frames as code streams, the other kinds as plain pixels. The poster
    // stays plain pixels in all of them.
    spec.frames.push_back(name.ends_with(".VPK") ? kinema::testing::LiteralVpkStream(picture) : picture);
  }
  const bool sjv = name.ends_with(".SVD") || name.ends_with(".SVX");
  kinema::testing::WriteFile(path, name.ends_with(".VPK") ? kinema::testing::BuildVpk(spec)
                                   : sjv                  ? kinema::testing::BuildSjv(spec)
                                                          : kinema::testing::BuildSiv(spec));
}

TEST(Thumbnail, SizesKeepTheShapeAndNeverEnlarge) {
  struct Case {
    int width, height, limit, wantWidth, wantHeight;
  };
  // The longer side becomes the limit and the other follows in proportion: 160x120 in 128 gives
  // 120 * 128 / 160 = 96.
  const Case cases[] = {
      {160, 120, 256, 160, 120},  // small enough already: as it is
      {160, 120, 160, 160, 120},  // exactly the limit
      {160, 120, 128, 128, 96},   // 4:3 kept
      {400, 96, 256, 256, 61},    // 61.44 rounds down
      {96, 400, 256, 61, 256},    // tall pictures fit by their height
      {800, 2, 256, 256, 1},      // never less than one line
      {160, 120, 1, 1, 1},
  };
  for (const Case& c : cases) {
    int width = 0, height = 0;
    ThumbnailSize(c.width, c.height, c.limit, width, height);
    EXPECT_EQ(width, c.wantWidth) << c.width << "x" << c.height << " in " << c.limit;
    EXPECT_EQ(height, c.wantHeight) << c.width << "x" << c.height << " in " << c.limit;
  }
}

class ThumbnailOfKind : public ::testing::TestWithParam<FilmCase> {};

TEST_P(ThumbnailOfKind, IsWhatThePlayerShowsAndShrinksToFit) {
  const FilmCase& c = GetParam();
  TempDir dir;
  const std::string film = dir / c.name;
  WriteFilm(film, c);
  RunResult exported = RunTool({"export", film, dir / "frames", "--aspect", "-q"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // The widths used are multiples of four, so the division loses nothing: 128 shows as 160, 192 as
  // 240 and 320 as 400.
  const int shownWidth = c.width + c.width / 4;

  // Unshrunk, the poster and a frame are exactly what export writes with --aspect.
  const int large = std::max(shownWidth, c.height);
  // A limit equal to the longer side shown leaves nothing to shrink. The first entry has no
  // --frame and so asks for the poster.
  const std::pair<std::vector<std::string>, const char*> unshrunk[] = {
      {{"--size", std::to_string(large)}, "frame-000000.png"},
      {{"--size", std::to_string(large), "--frame", "1"}, "frame-000001.png"},
  };
  for (const auto& [options, frame] : unshrunk) {
    std::vector<std::string> args = {"thumbnail", film, dir / "t.png"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult result = RunTool(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Success prints nothing on either stream.
    EXPECT_EQ(result.out + result.err, "");
    film::RgbImage thumbnail, exported;
    ASSERT_TRUE(film::ReadPng(dir / "t.png", thumbnail));
    ASSERT_TRUE(film::ReadPng(dir / ("frames/" + std::string(frame)), exported));
    EXPECT_EQ(thumbnail.width, shownWidth);
    EXPECT_EQ(thumbnail.height, c.height);
    EXPECT_TRUE(thumbnail == exported) << frame;
    // The next round writes to the same path, and an output that exists is refused without -y.
    fs::remove(dir / "t.png");
  }

  // Shrunk: the longer side is the size, the shape that of the picture shown,
  // a solid picture stays its colour.
  film::RgbImage solid;
  ASSERT_TRUE(film::ReadPng(dir / "frames/frame-000002.png", solid));
  // 256 shrinks only the film shown 400 wide; the others already fit and keep their size. 100 and
  // 37 shrink all four.
  for (int size : {256, 100, 37}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(RunTool({"thumbnail", "--size", std::to_string(size), "--frame", "2", film, dir / "s.png"}).exitCode, 0);
    film::RgbImage small;
    ASSERT_TRUE(film::ReadPng(dir / "s.png", small));
    int width = 0, height = 0;
    ThumbnailSize(shownWidth, c.height, size, width, height);
    EXPECT_EQ(small.width, width);
    EXPECT_EQ(small.height, height);
    EXPECT_LE(std::max(small.width, small.height), size);
    const double shape = static_cast<double>(shownWidth) / c.height;  // each side is rounded by at most half a pixel
    // The relative errors of the two sides add up. 400x96 in 37 gives 37x9 (8.88 rounded): 4.111
    // against 4.167, well inside the allowed 0.288.
    EXPECT_NEAR(static_cast<double>(small.width) / small.height, shape,
                shape * (0.5 / small.width + 0.5 / small.height));
    // Three bytes make a pixel, so i % 3 picks the same channel of the solid frame's first pixel.
    // Averaging that drifted by one step, or edges blended with something outside the picture,
    // would fail here.
    for (size_t i = 0; i < small.rgb.size(); ++i) ASSERT_EQ(small.rgb[i], solid.rgb[i % 3]) << i;
    fs::remove(dir / "s.png");
  }
}

// The first letter of each film becomes the test's name, so the letters must differ.
INSTANTIATE_TEST_SUITE_P(Kinds, ThumbnailOfKind,
                         ::testing::Values(FilmCase{"A.VDT", 128, 120}, FilmCase{"B.VPK", 128, 120},
                                           FilmCase{"C.SVD", 320, 96}, FilmCase{"D.svx", 192, 128}),
                         [](const auto& info) { return std::string(1, info.param.name[0]); });

TEST(Thumbnail, FailuresLeaveNothingAndAnOutputIsOnlyReplacedWhenAsked) {
  TempDir dir;
  WriteFilm(dir / "F.VDT", {"F.VDT", 128, 120});
  kinema::testing::WriteText(dir / "N.VDT", "not a film");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // A faulty command line exits with 2, a failure met while doing the work with 1. Frame 3 belongs
  // to the second sort, since only the film tells how many frames it has.
  const Case cases[] = {
      {{"thumbnail", dir / "F.VDT", dir / "t.png", "--frame", "3"}, 1, "--frame 3: the film has frames 0-2"},
      {{"thumbnail", dir / "N.VDT", dir / "t.png"}, 1, "N.VDT"},
      {{"thumbnail", dir / "NONE.VDT", dir / "t.png"}, 1, "NONE.VDT"},
      {{"thumbnail", dir / "F.VDT", dir / "no/such/dir/t.png"}, 1, "no/such/dir"},
      {{"thumbnail", dir / "F.VDT", dir / "t.png", "--size", "0"}, 2, "--size"},
      {{"thumbnail", dir / "F.VDT"}, 2, "OUT"},
  };
  for (const Case& c : cases) {
    RunResult result = RunTool(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Checked after each case, so a partial or temporary file left beside the films is caught at
    // the case that left it.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"F.VDT", "N.VDT"})) << c.message;
  }

  kinema::testing::WriteText(dir / "t.png", "mine");
  RunResult refused = RunTool({"thumbnail", dir / "F.VDT", dir / "t.png"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("exists (use --overwrite to replace it)"), std::string::npos) << refused.err;
  EXPECT_EQ(kinema::testing::ReadFile(dir / "t.png"), (Bytes{'m', 'i', 'n', 'e'}));
  // The option comes before the paths here and after them in the cases above; both orders are
  // accepted.
  ASSERT_EQ(RunTool({"thumbnail", "-y", dir / "F.VDT", dir / "t.png"}).exitCode, 0);
  film::RgbImage image;
  ASSERT_TRUE(film::ReadPng(dir / "t.png", image));
  // 128 widened by 1.25: with no --size given, this picture is not shrunk.
  EXPECT_EQ(image.width, 160);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"F.VDT", "N.VDT", "t.png"}));

  // To standard output (a pipe here): the same PNG bytes.
  RunResult piped = RunTool({"thumbnail", dir / "F.VDT", "-"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  // The file still holds what the -y run made from the same film with the same default size, so
  // the two can be compared byte for byte.
  const Bytes file = kinema::testing::ReadFile(dir / "t.png");
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), file);
}

}  // namespace
}  // namespace kinema::tools
