// Opening a film: the three header layouts, the offsets they yield, and the
// headers that are refused before anything is taken from their numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "dos/options/options.h"
#include "dos/movie/movie_header.h"
#include "dos/player/playback.h"
#include "support/captured_machine.h"
#include "support/films.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema {
namespace {

using testing::Bytes;
using testing::Cut;
using testing::FilmSpec;
using testing::SjvStart;
using testing::SpecWith;
using testing::Sjis;

// Writes films built in memory to a temporary directory, opens them with OpenMovie and checks the
// fields it leaves in the global movieHeader. Films it accepts return 0 and print nothing; those
// it refuses return 255, print one message in Shift-JIS and leave no kind and no size table. The
// tests cover the layouts of the file kinds, the limits from both sides, and randomly damaged
// files. Because the options, the header and the size table outlive a test, the fixture resets
// them before each one.
std::string KindMessage(const std::string& kind) { return Sjis("このファイルは" + kind + "形式ではありません.\n"); }

class MovieHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    playerOptions = PlayerOptions{};
    // Released before the reset below, which overwrites the header's pointer to the table.
    ReleaseFrameSizeTable();
    movieHeader = MovieHeader{};
  }
  // The last film opened may have been a VPK, whose table would otherwise outlive the test.
  void TearDown() override { ReleaseFrameSizeTable(); }

  // Writes `bytes` as `name` and opens it; the console text is kept.
  uint16_t Open(const std::string& name, const Bytes& bytes) {
    // The name goes to disk as given, since its extension decides which layout is expected. A name
    // with a directory in it needs that directory to exist.
    testing::WriteFile(dir / name, bytes);
    return OpenMovie((dir / name).c_str());
  }

  testing::TempDir dir;
  // Text from several Open calls in one test adds up here, so a test that compares the message of
  // each film clears it in between.
  testing::CapturedMachine machine;
};

TEST_F(MovieHeaderTest, SivFilesGiveEveryFieldAndTheOffsetsOfPosterAndFirstFrame) {
  FilmSpec spec;
  spec.comment = "ABC";
  spec.compressionWord1 = 7;
  spec.audioBytes = 100;
  // If the sound were not skipped, the fields behind it would be read as 0xFFFFFFFF.
  spec.headerAudio = Bytes(100, 0xFF);  // skipped, never taken for the fields after it
  spec.frameInterval = 4;
  spec.audioFormat = kPcm44100;
  spec.frameCount = 1800;
  struct Case {
    const char* name;
    FileKind kind;
  };
  // The extension picks the kind whatever its case; the file contents are the same for all four
  // names.
  for (Case c : {Case{"MOVIE.VDT", kVdt}, Case{"MOVIE.V16", kV16}, Case{"movie.vdt", kVdt}, Case{"Movie.v16", kV16}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.name, testing::BuildSiv(spec)), 0);
    EXPECT_EQ(movieHeader.fileKind, c.kind);
    EXPECT_STREQ(movieHeader.comment, "ABC");
    EXPECT_EQ(movieHeader.videoBytes, 30720u);
    EXPECT_EQ(movieHeader.compressionWord1, 7u);
    EXPECT_EQ(movieHeader.compressionWord2, 0u);
    EXPECT_EQ(movieHeader.audioBytes, 100u);
    EXPECT_EQ(movieHeader.frameInterval, 4u);
    EXPECT_EQ(movieHeader.audioFormat, 513u);
    EXPECT_EQ(movieHeader.frameCount, 1800u);
    EXPECT_EQ(movieHeader.width, 128);
    EXPECT_EQ(movieHeader.height, 120);
    EXPECT_EQ(movieHeader.posterOffset, 8u + 3);
    // 32 is the header without its variable parts: 3 magic bytes, the comment's zero, 4 for
    // videoBytes, then 12 bytes before the sound and 12 after it. With comment, poster and sound
    // added, the first frame is at 30,855.
    EXPECT_EQ(movieHeader.firstFrameOffset, 32u + 3 + 30720 + 100);
  }
  EXPECT_EQ(machine.console(), "");
}

TEST_F(MovieHeaderTest, AnEmptyCommentPutsThePosterAtOffsetEight) {
  FilmSpec spec;
  spec.comment = "";
  ASSERT_EQ(Open("E.VDT", testing::BuildSiv(spec)), 0);
  EXPECT_STREQ(movieHeader.comment, "");
  // The comment's terminating zero is there even when the comment is empty: 3 + 1 + 4 = 8.
  EXPECT_EQ(movieHeader.posterOffset, 8u);
  EXPECT_EQ(movieHeader.firstFrameOffset, 32u + 30720);
}

TEST_F(MovieHeaderTest, SjvFilesTakeTheirPictureSizeFromTheHeader) {
  struct Case {
    const char* name;
    uint16_t height, width;
    FileKind kind;
    uint16_t wantWidth, wantHeight;
  };
  // The header gives the height first and then the width. The last case makes 255 * 128 * 2 =
  // 65,280 bytes, just inside the limit for a picture.
  const Case cases[] = {
      {"A.SVD", 120, 160, kSvd, 160, 120},
      {"A.SVX", 120, 160, kSvx, 160, 120},
      {"B.svd", 0, 999, kSvd, 192, 128},  // height 0: the fixed 192 x 128, whatever the width says
      {"C.SVX", 128, 255, kSvx, 255, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilmSpec spec;
    spec.comment = "XY";
    spec.height = c.height;
    spec.width = c.width;
    spec.audioBytes = 40;
    spec.frameCount = 9;
    ASSERT_EQ(Open(c.name, testing::BuildSjv(spec)), 0);
    uint32_t picture = uint32_t{c.wantWidth} * c.wantHeight * 2;
    EXPECT_EQ(movieHeader.fileKind, c.kind);
    EXPECT_EQ(movieHeader.width, c.wantWidth);
    EXPECT_EQ(movieHeader.height, c.wantHeight);
    EXPECT_EQ(movieHeader.videoBytes, picture);
    EXPECT_EQ(movieHeader.posterOffset, 8u + 2);
    // The two size fields fill the 4 bytes that videoBytes takes in a SiV file, so the offsets are
    // reckoned the same way: 160 x 120 gives 32 + 2 + 38,400 + 40 = 38,474.
    EXPECT_EQ(movieHeader.firstFrameOffset, 32u + 2 + picture + 40);
    EXPECT_EQ(movieHeader.frameCount, 9u);
  }
}

TEST_F(MovieHeaderTest, VpkFilesKeepTheirSizeTableAndAbsoluteOffsets) {
  FilmSpec spec;
  spec.comment = "AB";
  spec.audioBytes = 520;
  spec.frameCount = 3;
  // The three entries differ in both bytes and include 0xFFFF, so swapped bytes or a signed
  // reading would show.
  Bytes file = testing::BuildVpk(spec, std::vector<uint16_t>{0x1234, 0x0001, 0xFFFF});
  ASSERT_EQ(Open("M.VPK", file), 0);
  // Length of the embedded SiV header: 10 bytes up to the poster, the poster, 12, the sound and 12
  // again, 31,274 in all.
  uint32_t sivLength = 3 + 2 + 1 + 4 + 30720 + 12 + 520 + 12;
  EXPECT_EQ(movieHeader.fileKind, kVpk);
  EXPECT_EQ(movieHeader.posterOffset, 57u + 2);
  // The VPK's own header takes 49 bytes, and the table of three two-byte sizes lies between the
  // embedded header and the first frame: 49 + 31,274 + 6 = 31,329.
  EXPECT_EQ(movieHeader.firstFrameOffset, 49 + sivLength + 6);
  EXPECT_EQ(movieHeader.videoBytes, 30720u);
  EXPECT_EQ(movieHeader.audioBytes, 520u);
  ASSERT_EQ(movieHeader.frameSizeCount, 3);
  ASSERT_NE(movieHeader.frameSizeTable, nullptr);
  EXPECT_EQ(GetBigEndian16(movieHeader.frameSizeTable + 0), 0x1234);
  EXPECT_EQ(GetBigEndian16(movieHeader.frameSizeTable + 2), 0x0001);
  EXPECT_EQ(GetBigEndian16(movieHeader.frameSizeTable + 4), 0xFFFF);
}

TEST_F(MovieHeaderTest, TheFirstFrameOfAVpkFollowsItsLengthFieldNotTheEmbeddedHeader) {
  Bytes file = testing::BuildVpk(FilmSpec{}, std::vector<uint16_t>{10});
  // The length field now disagrees with the header it describes, which shows which of the two each
  // result is taken from.
  file[9] = static_cast<uint8_t>(file[9] + 5);  // X five bytes too long
  ASSERT_EQ(Open("X.VPK", file), 0);
  uint32_t sivLength = 3 + 4 + 1 + 4 + 30720 + 12 + 12;
  // The extra 5 moves the first frame, and the 2 is the table's one entry: 30,812 in all. The
  // table itself does not move with the field.
  EXPECT_EQ(movieHeader.firstFrameOffset, 49 + sivLength + 5 + 2);
  EXPECT_EQ(GetBigEndian16(movieHeader.frameSizeTable), 10);  // read from the real end of the header
}

TEST_F(MovieHeaderTest, OpeningLeavesThePlayersOptionsAlone) {
  // Set after SetUp has reset the options, so a header read that touched either of them would be
  // noticed.
  playerOptions.repeatOff = 0;
  playerOptions.zoom = 3;
  ASSERT_EQ(Open("R.VDT", testing::BuildSiv(FilmSpec{})), 0);
  EXPECT_EQ(playerOptions.repeatOff, 0);
  EXPECT_EQ(playerOptions.zoom, 3);
}

// A film whose magic, kind or numbers the player cannot use: one message,
// 255, no kind and no table.
struct Refusal {
  const char* what;
  const char* name;
  // A function and not the bytes, so each film is built when its turn comes. Those that capture
  // locals by reference must run while the test's variables exist.
  std::function<Bytes()> build;
  std::string message;
};

// The caller changes just the fields its case is about; the rest stays a film that opens.
Bytes SivWith(const std::function<void(FilmSpec&)>& change) { return testing::BuildSiv(SpecWith(change)); }

Bytes SjvWith(uint16_t height, uint16_t width) {
  FilmSpec spec;
  spec.height = height;
  spec.width = width;
  return testing::BuildSjv(spec);
}

// The number of table entries is chosen apart from the spec, each entry being 100, so the table's
// limit can be tested alone.
Bytes VpkWith(const std::function<void(FilmSpec&)>& change, size_t entries = 1) {
  return testing::BuildVpk(SpecWith(change), std::vector<uint16_t>(entries, 100));
}

TEST_F(MovieHeaderTest, HeadersThatCannotBePlayedAreRefusedWithTheirKindsMessage) {
  const std::string vdt = KindMessage("VDT"), v16 = KindMessage("V16"), vpk = KindMessage("VPK"),
                    svd = KindMessage("SVD"), svx = KindMessage("SVX");
  const Bytes siv = testing::BuildSiv(FilmSpec{});  // comment TEST: fields at 8, poster at 12
  // The built film ends with its header, so the full size less one byte cuts into frameCount, the
  // last field.
  const size_t sivHeader = siv.size();
  const Bytes vpkFile = VpkWith([](FilmSpec&) {}, 4);
  // Each limit needs its own check. 30 x 1000 is 60,000 bytes, within the byte limit, yet too
  // wide. 0xFF88 x 0xFF80 is -120 x -128, whose product looks like a good 15,360 pixels, so signs
  // count before multiplying. 128 x 256 is exactly 65,536 bytes, one step too many. A fault beside
  // too much sound still refuses the film.
  const std::vector<Refusal> cases = {
      {"SjV magic in a VDT", "A.VDT", [] { return SjvWith(120, 128); }, vdt},
      {"SiV magic in an SVD", "A.SVD", [] { return SivWith([](FilmSpec&) {}); }, svd},
      {"SiV magic in an SVX", "A.SVX", [] { return SivWith([](FilmSpec&) {}); }, svx},
      {"magic in lower case", "A.V16", [&] { Bytes b = siv; b[0] = 's'; return b; }, v16},
      {"embedded header not SiV", "A.VPK", [&] { Bytes b = vpkFile; b[49 + 1] = 'j'; return b; }, vpk},
      {"VPK magic VPK002", "A.VPK", [&] { Bytes b = vpkFile; b[5] = '2'; return b; }, vpk},
      {"empty file", "A.VDT", [] { return Bytes{}; }, vdt},
      {"ends inside the comment", "A.VDT", [&] { return Cut(siv, 5); }, vdt},
      {"ends inside videoBytes", "A.VDT", [&] { return Cut(siv, 10); }, vdt},
      {"ends inside the poster", "A.VDT", [&] { return Cut(siv, 20000); }, vdt},
      {"ends inside the compression words", "A.VDT", [&] { return Cut(siv, 12 + 30720 + 6); }, vdt},
      {"ends inside the header's sound", "A.VDT",
       [] { return Cut(SivWith([](FilmSpec& s) { s.audioBytes = 1000; }), 12 + 30720 + 12 + 500); }, vdt},
      {"frameCount one byte short", "A.VDT", [&] { return Cut(siv, sivHeader - 1); }, vdt},
      {"SjV ends inside its size fields", "A.SVD", [] { return Cut(SjvWith(120, 128), 10); }, svd},
      {"VPK ends inside its own header", "A.VPK", [&] { return Cut(vpkFile, 30); }, vpk},
      {"VPK ends inside the size table", "A.VPK", [&] { return Cut(vpkFile, vpkFile.size() - 1); }, vpk},
      {"comment of 2048 bytes", "A.VDT", [] { return SivWith([](FilmSpec& s) { s.comment.assign(2048, 'c'); }); },
       vdt},
      {"picture of 65536 bytes", "A.VDT", [] { return SivWith([](FilmSpec& s) { s.videoBytes = 65536; }); }, vdt},
      {"SiV picture below 128 x 120", "A.V16", [] { return SivWith([](FilmSpec& s) { s.videoBytes = 30718; }); },
       v16},
      {"VPK poster below 30720 bytes", "A.VPK", [] { return VpkWith([](FilmSpec& s) { s.videoBytes = 20000; }); },
       vpk},
      {"SjV width 0", "A.SVD", [] { return SjvStart(5, 0); }, svd},
      {"SjV width negative", "A.SVX", [] { return SjvStart(1, 0xFFFF); }, svx},
      {"SjV both negative", "A.SVX", [] { return SjvStart(0xFF88, 0xFF80); }, svx},
      {"SjV picture of 65536 bytes", "A.SVD", [] { return SjvStart(128, 256); }, svd},
      {"SjV picture wider than any screen", "A.SVD", [] { return SjvStart(30, 1000); }, svd},
      {"SjV picture taller than any screen", "A.SVX", [] { return SjvStart(500, 16); }, svx},
      {"SjV picture past 32 bits' reach", "A.SVD", [] { return SjvStart(0x7FFF, 0x7FFF); }, svd},
      {"sound too large, comment too long", "A.VDT",
       [] { return SivWith([](FilmSpec& s) { s.comment.assign(2048, 'c'); s.audioBytes = 15001; }); }, vdt},
      {"sound too large, picture too large", "A.VDT",
       [] { return SivWith([](FilmSpec& s) { s.videoBytes = 65536; s.audioBytes = 15001; }); }, vdt},
      {"VPK table of 16384 entries", "A.VPK", [] { return VpkWith([](FilmSpec&) {}, 16384); }, vpk},
      {"unknown extension", "MOVIE.AVI", [&] { return siv; }, Sjis("この形式には対応していません.\n")},
      {"no extension", "MOVIE", [&] { return siv; }, Sjis("この形式には対応していません.\n")},
      {"extension of a directory only", "DIR.VDT/MOVIE", [&] { return siv; }, Sjis("この形式には対応していません.\n")},
  };
  // The dot in this directory's name must not be taken for the extension of the file MOVIE inside
  // it.
  std::filesystem::create_directory(dir / "DIR.VDT");
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    machine.console().clear();
    // A kind left over from an earlier film: it has to be kNoFile afterwards, which shows that the
    // refusal itself clears it.
    movieHeader.fileKind = kVdt;
    EXPECT_EQ(Open(c.name, c.build()), 255);
    EXPECT_EQ(machine.console(), c.message);
    EXPECT_EQ(movieHeader.fileKind, kNoFile);
    // This holds also for the VPK that ends inside its size table, where the header before the
    // table was good.
    EXPECT_EQ(movieHeader.frameSizeTable, nullptr);
  }
}

TEST_F(MovieHeaderTest, TheLargestPlayableHeadersAreAccepted) {
  // Each value is the last one allowed, the counterpart of a case refused or set aside elsewhere:
  // 65,534 against 65,536 picture bytes, 15,000 against 15,001 sound bytes, 1934 against 1935 for
  // ADPCM.
  const std::vector<std::pair<const char*, std::function<Bytes()>>> cases = {
      {"picture of 65534 bytes", [] { return SivWith([](FilmSpec& s) { s.videoBytes = 65534; }); }},
      {"linear sound of 15000 bytes",
       [] { return SivWith([](FilmSpec& s) { s.audioFormat = 513; s.audioBytes = 15000; }); }},
      {"ADPCM of 1934 bytes", [] { return SivWith([](FilmSpec& s) { s.audioFormat = 4; s.audioBytes = 1934; }); }},
      {"silent film with 15000 sound bytes",
       [] { return SivWith([](FilmSpec& s) { s.audioFormat = 0; s.audioBytes = 15000; }); }},
  };
  for (const auto& [what, build] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Open("OK.VDT", build()), 0);
  }

  // One byte below the refused 2048. Comparing the whole string shows that nothing was cut off.
  ASSERT_EQ(Open("LONG.VDT", SivWith([](FilmSpec& s) { s.comment.assign(2047, 'c'); })), 0);
  EXPECT_EQ(std::string(movieHeader.comment), std::string(2047, 'c'));
  EXPECT_EQ(movieHeader.posterOffset, 8u + 2047);

  // 16,383 entries take 32,766 bytes; one more is refused. The first frame is then at 49 + 30,756
  // + 32,766 = 63,571.
  ASSERT_EQ(Open("BIG.VPK", VpkWith([](FilmSpec&) {}, 16383)), 0);
  EXPECT_EQ(movieHeader.frameSizeCount, 16383);
  EXPECT_EQ(movieHeader.firstFrameOffset, 49u + (3 + 4 + 1 + 4 + 30720 + 12 + 12) + 32766);
  // The last entry, to show that the table was read to its end.
  EXPECT_EQ(GetBigEndian16(movieHeader.frameSizeTable + 2 * 16382), 100);
  EXPECT_EQ(machine.console(), "");
}

// A header whose only fault is that a frame's sound is more than the
// player's buffers hold is read whole (for /I); playback refuses it later.
TEST_F(MovieHeaderTest, HeadersWhoseSoundOnlyTheBuffersCannotHoldAreRead) {
  struct Case {
    const char* what;
    const char* name;
    std::function<Bytes()> build;
    uint32_t audioBytes;
  };
  const Case cases[] = {
      {"linear sound of 15001 bytes", "A.VDT",
       [] { return SivWith([](FilmSpec& s) { s.audioFormat = 513; s.audioBytes = 15001; }); }, 15001},
      {"44.1 kHz at 10 frames a second", "A.SVX",
       [] {
         FilmSpec spec;
         spec.audioFormat = 513;
         spec.audioBytes = 17640;
         // 60 / 6 is the 10 frames a second of the case's name.
         spec.frameInterval = 6;
         return testing::BuildSjv(spec);
       },
       17640},
      {"unknown sound of 15001 bytes", "A.V16",
       [] { return SivWith([](FilmSpec& s) { s.audioFormat = 0; s.audioBytes = 15001; }); }, 15001},
      {"ADPCM of 1935 bytes", "A.VDT",
       [] { return SivWith([](FilmSpec& s) { s.audioFormat = 4; s.audioBytes = 1935; }); }, 1935},
      {"VPK ADPCM of 1950 bytes", "A.VPK",
       [] { return VpkWith([](FilmSpec& s) { s.audioFormat = 4; s.audioBytes = 1950; s.frameInterval = 15; }); }, 1950},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.console().clear();
    ASSERT_EQ(Open(c.name, c.build()), 0);
    EXPECT_EQ(machine.console(), "");
    // Unlike a refused film, this one keeps its kind and its sound size, so the report can still
    // be printed from it.
    EXPECT_NE(movieHeader.fileKind, kNoFile);
    EXPECT_EQ(movieHeader.audioBytes, c.audioBytes);
    EXPECT_EQ(movieHeader.frameSizeTable != nullptr, movieHeader.fileKind == kVpk);
  }
}

TEST_F(MovieHeaderTest, DamagedHeadersAreReadOrRefusedWithinTheirLimits) {
  FilmSpec spec;
  spec.audioBytes = 520;
  const std::pair<const char*, Bytes> films[] = {
      {"D.VDT", testing::BuildSiv(spec)},
      {"D.SVX", testing::BuildSjv(spec)},
      {"D.VPK", testing::BuildVpk(spec, std::vector<uint16_t>(8, 100))},
  };
  // A fixed seed gives the same damage on every run, so the round number in a failure is enough to
  // find the case again.
  std::mt19937 random(2);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    // The three films take turns, 100 rounds each.
    const auto& [name, film] = films[round % 3];
    Bytes damaged = film;
    // Damage the numbers around the comment and the poster, and sometimes cut the file.
    for (int i = 0; i < 3; ++i) {
      // Half the hits fall in the first 64 bytes, the others in the last 64, where the fields
      // behind the poster and the VPK's size table lie. The poster's pixels hold no numbers to
      // upset.
      size_t at = random() % 2 == 0 ? random() % 64 : film.size() - 1 - random() % 64;
      damaged[at] = static_cast<uint8_t>(random());
    }
    // One round in four also loses its tail. The new length runs from 0 to one byte less than the
    // film, so an empty file can occur.
    if (random() % 4 == 0) damaged.resize(random() % damaged.size());
    SCOPED_TRACE(round);
    uint16_t result = Open(name, damaged);
    // Either outcome is right for a damaged film. The test is about what an accepted header may
    // contain, so refused ones are counted and skipped.
    ASSERT_TRUE(result == 0 || result == 255);
    if (result != 0) {
      ++refused;
      continue;
    }
    ++accepted;
    EXPECT_LE(movieHeader.videoBytes, kMaxVideoBytes);
    // More sound than the buffers hold is refused by the player before it plays.
    if (movieHeader.audioBytes > 15000u) {
      // Opening lets such a header through for the report, and the check before playback is what
      // stops it.
      EXPECT_EQ(CheckPlayableFilm(), 255);
    }
    EXPECT_LE(std::strlen(movieHeader.comment), kMaxCommentBytes);
    EXPECT_EQ(movieHeader.frameSizeTable != nullptr, movieHeader.fileKind == kVpk);
    // Width and height come from the file in SjV films, so their product is held to the same limit
    // as videoBytes, worked out in 32 bits.
    EXPECT_LE(uint32_t{movieHeader.width} * movieHeader.height * 2, kMaxVideoBytes);
  }
  EXPECT_GT(accepted, 0);  // the damage leaves both kinds of header
  EXPECT_GT(refused, 0);
}

TEST_F(MovieHeaderTest, AMissingFileIsReportedBeforeItsExtensionIsLookedAt) {
  // The file is not created, and .AVI would be refused if it were. The message must be the one for
  // a missing file, with the path as it was passed in.
  std::string path = dir / "NONE.AVI";
  EXPECT_EQ(OpenMovie(path.c_str()), 255);
  EXPECT_EQ(machine.console(), Sjis("ファイル " + path + " が見つかりません.\n"));
}

}  // namespace
}  // namespace kinema
