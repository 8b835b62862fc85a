// The tools' film reader: any frame in any order is the one asked for (a VPK
// film decoded again from frame 0 when asked to go back), a film cut short
// gives its whole frames and says where it ends, and every fault of Open or
// of the header is said with the film's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/film.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::tools {
namespace {

using kinema::testing::Bytes;
using kinema::testing::FilmSpec;
using kinema::testing::TempDir;

// Five frames whose pictures tell their number and whose sound bytes are
// each frame's own.
FilmSpec Numbered(int width, int height, bool vpk) {
  FilmSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.audioFormat = kPcm44100;
  spec.audioBytes = 8;
  for (int i = 0; i < 5; ++i) {
    const Bytes picture = testing::NumberedPicture(width, height, i);
    spec.frames.push_back(vpk ? testing::LiteralVpkStream(picture) : picture);
    spec.audio.push_back(Bytes(8, static_cast<uint8_t>(0x40 + i)));
  }
  return spec;
}

int NumberShown(const std::vector<uint8_t>& screen, size_t pixel) {
  return testing::NumberOfScreenPixel(static_cast<uint16_t>(screen[2 * pixel] | screen[2 * pixel + 1] << 8));
}

TEST(ToolsFilmReader, AnyFrameInAnyOrderIsTheOneAskedForWithItsSound) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes bytes;
    size_t pixels;
  };
  const Case cases[] = {
      {"A.VDT", testing::BuildSiv(Numbered(128, 120, false)), 128 * 120},
      {"B.SVX", testing::BuildSjv(Numbered(32, 16, false)), 32 * 16},
      {"C.VPK", testing::BuildVpk(Numbered(128, 120, true)), 128 * 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(dir / c.name, c.bytes);
    FilmReader reader;
    ASSERT_TRUE(reader.Open(dir / c.name)) << c.name;
    ASSERT_EQ(reader.frames().frames(), 5u);
    std::vector<uint8_t> screen, sound;
    for (uint32_t frame : {3u, 0u, 4u, 4u, 1u, 2u, 0u}) {
      ASSERT_TRUE(reader.Picture(frame, screen));
      ASSERT_EQ(screen.size(), c.pixels * 2);
      EXPECT_EQ(NumberShown(screen, 0), static_cast<int>(frame));
      EXPECT_EQ(NumberShown(screen, c.pixels - 1), static_cast<int>(frame));
      ASSERT_TRUE(reader.SoundBytes(frame, sound));
      EXPECT_EQ(sound, Bytes(8, static_cast<uint8_t>(0x40 + frame)));
    }
  }
}

TEST(ToolsFilmReader, AFilmCutShortGivesItsWholeFramesAndSaysWhereItEnds) {
  TempDir dir;
  const Bytes whole = testing::BuildVpk(Numbered(128, 120, true));
  FilmReader full;
  testing::WriteFile(dir / "WHOLE.VPK", whole);
  ASSERT_TRUE(full.Open(dir / "WHOLE.VPK"));
  // Cut one byte into frame 3's sound.
  const size_t cut = full.frames().SoundStart(3) + 1;
  testing::WriteFile(dir / "CUT.VPK", testing::Cut(whole, cut));
  FilmReader reader;
  ASSERT_TRUE(reader.Open(dir / "CUT.VPK"));
  EXPECT_EQ(reader.frames().frames(), 3u);
  EXPECT_EQ(reader.frames().counted(), 5u);
  std::vector<uint8_t> screen;
  ASSERT_TRUE(reader.Picture(2, screen));
  EXPECT_EQ(NumberShown(screen, 0), 2);
  const Status beyond = reader.Picture(3, screen);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(), dir / "CUT.VPK" + ": frame 3 is not in the file");
  const PlayerVerdict verdict = reader.Verdict();
  EXPECT_EQ(verdict.refusal, "");
  ASSERT_FALSE(verdict.limits.empty());
  EXPECT_EQ(verdict.limits.back(), "playback ends at frame 3 of 5: the file is shorter than its header says");
}

TEST(ToolsFilmReader, EachFaultIsSaidWithTheFilmsName) {
  TempDir dir;
  Bytes notSivInside = testing::BuildVpk(Numbered(128, 120, true));
  notSivInside[49 + 1] = 'j';
  const Bytes smallPictures = testing::BuildSiv(testing::SpecWith([](FilmSpec& s) { s.videoBytes = 1000; }));
  struct Case {
    const char* name;
    Bytes bytes;
    std::string openError;      // "" when Open succeeds
    std::string readableError;  // after a successful Open
  };
  const Case cases[] = {
      {"E.VDT", Bytes{'S', 'i', 'V'}, "E.VDT: the file ends inside its VDT header (it has 3 bytes)", ""},
      {"N.TXT", Bytes(64, 'x'),
       "N.TXT: not a film: it starts with none of the SiV, SjV and VPK001 headers, and its name does not end in "
       ".VDT, .V16, .VPK, .SVD or .SVX",
       ""},
      {"I.VPK", notSivInside, "I.VPK: not a VPK film: its VPK001 header does not hold a SiV header", ""},
      {"S.V16", smallPictures, "",
       "S.V16: the player refuses this film: its header gives pictures of 1,000 bytes (the player reads 30,720 to "
       "65,535)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(dir / c.name, c.bytes);
    FilmReader reader;
    const Status opened = reader.Open(dir / c.name, c.name);
    if (!c.openError.empty()) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().message(), c.openError);
      EXPECT_EQ(reader.frames().frames(), 0u);
      continue;
    }
    ASSERT_TRUE(opened);
    const Status readable = reader.CheckReadable();
    ASSERT_FALSE(readable);
    EXPECT_EQ(readable.error().message().substr(0, c.readableError.size()), c.readableError);
  }
}

// A film whose name gives one kind and whose bytes another is read as what
// it holds, and the name's kind is said to be wrong.
TEST(ToolsFilmReader, AFilmKnownByItsContentIsReadAsWhatItHolds) {
  TempDir dir;
  testing::WriteFile(dir / "WRONG.VDT", testing::BuildVpk(Numbered(128, 120, true)));
  FilmReader reader;
  ASSERT_TRUE(reader.Open(dir / "WRONG.VDT", "WRONG.VDT"));
  EXPECT_EQ(reader.header().kind, kVpk);
  EXPECT_EQ(reader.frames().frames(), 5u);
  std::vector<uint8_t> screen;
  ASSERT_TRUE(reader.Picture(4, screen));
  EXPECT_EQ(NumberShown(screen, 0), 4);
  EXPECT_NE(reader.KindNote().find("WRONG.VDT: read as a VPK film by its content"), std::string::npos)
      << reader.KindNote();
  const Status name = reader.CheckName();
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error().message().rfind("WRONG.VDT: not a VDT film: it does not start with the SiV header", 0), 0u);
}

}  // namespace
}  // namespace kinema::tools
