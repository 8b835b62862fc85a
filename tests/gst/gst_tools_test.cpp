// The plugin in GStreamer's own tools, run as processes: gst-inspect-1.0
// loads it, gst-discoverer-1.0 reports each layout and sound format, and a
// decodebin conversion to PNG frames and a WAV gives the pictures and the
// samples of `kinema-tool export`, from a file and from a pipe; cut and
// damaged films end with an error, never a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>

#include "film/kinds.h"
#include "film/limits.h"
#include "film/sound_rates.h"
#include "gst/gst_films.h"

namespace kinema::testing {
namespace {

// Every layout and sound format; PCM of a frame that ends in half a pair,
// an SjV picture of an odd width (its lines padded to GStreamer's stride)
// and one of the wide size that a height of 0 gives.
const GstFilm kFilms[] = {
    {"ADPCM.VPK", 4, 1000, 40},
    {"PCM44.SVD", 513, 2940, 40, 161, 96},
    {"PCM33.VDT", 512, 2206, 40},
    {"SILENT.SVX", 4, 0, 30, 128, 0},
    {"ADPCM.V16", 4, 733, 24},
};

// Frames a second and the sound stream's rate, as the board paces them.
struct Timing {
  uint64_t num = 0, den = 1;
  int soundHz = 0;
};

Timing TimingOf(const GstFilm& f) {
  uint64_t num = 60, den = 4;
  Timing t;
  if (f.audioBytes > 0 && f.audioFormat == 4) {
    num = film::kAdpcmBoardMilliHz;
    den = film::AdpcmPairsPerFrame(f.audioBytes) * 1000;
    t.soundHz = 33075;
  } else if (f.audioBytes > 0) {
    t.soundHz = f.audioFormat == 513 ? 44100 : 33075;
    num = uint64_t(t.soundHz) * 1000;
    den = f.audioBytes / 4 * 1000;
  }
  const uint64_t g = std::gcd(num, den);
  t.num = num / g;
  t.den = den / g;
  return t;
}

// As GStreamer prints a time: H:MM:SS.nnnnnnnnn.
std::string TimeText(uint64_t ns) {
  char text[40];
  std::snprintf(text, sizeof text, "%u:%02u:%02u.%09u", unsigned(ns / 3600'000'000'000),
                unsigned(ns / 60'000'000'000 % 60), unsigned(ns / 1'000'000'000 % 60), unsigned(ns % 1'000'000'000));
  return text;
}

uint64_t FrameStartNs(const Timing& t, uint64_t frame) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(frame) * 1'000'000'000 * t.den / t.num);
}

class GstTools : public ::testing::TestWithParam<GstFilm> {
 protected:
  void SetUp() override {
    if (FindProgram("gst-launch-1.0").empty() || FindProgram("gst-discoverer-1.0").empty()) {
      GTEST_SKIP() << "GStreamer's tools are not installed";
    }
    film_ = dir_ / GetParam().name;
    WriteFile(film_, BuildGstFilm(GetParam()));
  }
  TempDir dir_;
  std::string film_;
};

TEST(GstTools, InspectLoadsThePluginWithItsElementsAndTypeFinders) {
  if (FindProgram("gst-inspect-1.0").empty()) GTEST_SKIP() << "GStreamer's tools are not installed";
  const RunResult run = RunGst("gst-inspect-1.0", {"kinema"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* feature : {"kinemademux", "kinemavpkdec", "kinemaadpcmdec", "kinema-vpk", "kinema-siv", "kinema-sjv",
                              "License                  unknown"}) {
    EXPECT_NE(run.out.find(feature), std::string::npos) << feature << "\n" << run.out;
  }
  const RunResult demux = RunGst("gst-inspect-1.0", {"kinemademux"});
  EXPECT_NE(demux.out.find("Codec/Demuxer"), std::string::npos) << demux.out;
  EXPECT_NE(RunGst("gst-inspect-1.0", {"kinemavpkdec"}).out.find("Codec/Decoder/Video"), std::string::npos);
  EXPECT_NE(RunGst("gst-inspect-1.0", {"kinemaadpcmdec"}).out.find("Codec/Decoder/Audio"), std::string::npos);
}

TEST_P(GstTools, DiscovererReportsDurationRateSizesAndSound) {
  const GstFilm& f = GetParam();
  const Timing t = TimingOf(f);
  const RunResult run = RunGst("gst-discoverer-1.0", {"-v", film_});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const bool wide = f.height == 0 && std::string(f.name).find(".SV") != std::string::npos;
  const bool sjv = std::string(f.name).find(".SV") != std::string::npos;
  const int width = sjv ? (wide ? 192 : f.width) : 128, height = sjv ? (wide ? 128 : f.height) : 120;
  std::vector<std::string> expected = {
      "Duration: " + TimeText(FrameStartNs(t, f.frames)),
      "Frame rate: " + std::to_string(t.num) + "/" + std::to_string(t.den),
      "Width: " + std::to_string(width),
      "Height: " + std::to_string(height),
      "Pixel aspect ratio: 5/4",
      "title: TEST",
      "Seekable: yes",
  };
  if (t.soundHz != 0) expected.push_back("Sample rate: " + std::to_string(t.soundHz));
  for (const std::string& line : expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  EXPECT_EQ(run.out.find("audio #") != std::string::npos, t.soundHz != 0) << run.out;
  if (std::string(f.name).find(".VPK") != std::string::npos) {
    EXPECT_NE(run.out.find("video codec: KINEMA VPK"), std::string::npos) << run.out;
  }
  if (f.audioBytes > 0 && f.audioFormat == 4) {
    EXPECT_NE(run.out.find("audio codec: KINEMA ADPCM"), std::string::npos) << run.out;
  }
}

// The conversion's pictures are the export's; its sound the export's samples,
// ADPCM's each twice (the stream runs at twice the board's 16,537.5 Hz).
void ExpectSameAsExport(const Export& got, const Export& exported, const GstFilm& f) {
  ASSERT_EQ(got.pictures.size(), exported.pictures.size());
  for (size_t i = 0; i < got.pictures.size(); ++i) {
    ASSERT_TRUE(got.pictures[i] == exported.pictures[i]) << "frame " << i;
  }
  if (f.audioBytes == 0) {
    EXPECT_TRUE(got.samples.empty());
    return;
  }
  const size_t repeat = f.audioFormat == 4 ? 2 : 1;
  EXPECT_EQ(got.rateHz, f.audioFormat == 4 ? 33075 : exported.rateHz);
  ASSERT_EQ(got.samples.size(), exported.samples.size() * repeat);
  for (size_t pair = 0; pair < got.samples.size() / 2; ++pair) {
    const size_t from = pair / repeat;
    ASSERT_EQ(got.samples[2 * pair], exported.samples[2 * from]) << "pair " << pair;
    ASSERT_EQ(got.samples[2 * pair + 1], exported.samples[2 * from + 1]) << "pair " << pair;
  }
}

TEST_P(GstTools, DecodebinConversionEqualsTheExport) {
  const GstFilm& f = GetParam();
  const Export exported = ExportOf(film_, dir_ / "export");
  ASSERT_EQ(exported.pictures.size(), f.frames);
  std::filesystem::create_directory(dir_ / "gst");
  const RunResult run =
      RunGst("gst-launch-1.0", ConversionPipeline({"filesrc", "location=" + film_}, dir_ / "gst", f.audioBytes > 0));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  ExpectSameAsExport(ReadOutput(dir_ / "gst"), exported, f);
}

TEST_P(GstTools, FromAPipeThePluginPlaysTheSame) {
  const GstFilm& f = GetParam();
  const Export exported = ExportOf(film_, dir_ / "export");
  std::filesystem::create_directory(dir_ / "gst");
  std::string command = "cat '" + film_ + "' | gst-launch-1.0";
  for (const std::string& arg : ConversionPipeline({"fdsrc", "fd=0"}, dir_ / "gst", f.audioBytes > 0)) {
    command += " '" + arg + "'";
  }
  const RunResult run = RunGstShell(command);
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  ExpectSameAsExport(ReadOutput(dir_ / "gst"), exported, f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GstTools, ::testing::ValuesIn(kFilms), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) c = c == '.' ? '_' : c;
  return name;
});

// ---- cut and damaged films --------------------------------------------------

struct Damage {
  const char* name;
  const char* file;
  Bytes (*make)();
  bool error;  // the film ends with an error (else it plays to its end)
  bool silent = false;
};

Bytes Whole() { return BuildGstFilm({"X.VPK", 4, 1000, 30}); }
// Where the size table of Whole() starts: the VPK prefix, then the SiV header
// (magic and "TEST\n", the picture size, the poster, three words, the
// header's sound and three words).
constexpr size_t kWholeTable = film::kVpkPrefixBytes + 8 + 4 + film::kVpkPictureBytes + 12 + 1000 + 12;

const Damage kDamages[] = {
    {"CutInsideAFrame", "CUT.VPK",
     [] {
       Bytes b = Whole();
       b.resize(b.size() - 1500);
       return b;
     },
     true},
    {"CutInsideTheHeader", "HEAD.VPK",
     [] {
       Bytes b = Whole();
       b.resize(200);
       return b;
     },
     true},
    {"SizeTableBeyondTheFile", "TABLE.VPK",
     [] {
       Bytes b = Whole();
       b[kWholeTable + 10] = 0xFF;
       return b;
     },
     true},
    {"PictureBeyondTheScreens", "HUGE.SVD",
     [] {
       FilmSpec spec;
       spec.width = 30000;
       spec.height = 2;
       spec.poster = Bytes(4, 0);
       spec.frames = {Bytes(16, 1)};
       return BuildSjv(spec);
     },
     true},
    {"NotAFilmAfterItsMagic", "JUNK.VDT",
     [] {
       Bytes b = {'S', 'i', 'V'};
       b.resize(5000, 0xFF);
       return b;
     },
     true},
    // A header that counts every frame there could be: only what arrives is read.
    {"CountsEveryFrameThereCouldBe", "COUNT.SVX",
     [] {
       FilmSpec spec;
       spec.width = 32;
       spec.height = 16;
       spec.poster = Bytes(32 * 16 * 2, 0);
       spec.frames = {Bytes(32 * 16 * 2, 1), Bytes(32 * 16 * 2, 2), Bytes(32 * 16 * 2, 3)};
       spec.frameCount = 0xFFFFFFFF;
       return BuildSjv(spec);
     },
     true},
    // Frames of no codes and no sound: nothing to copy.
    {"SizeTableOfZeros", "ZERO.VPK",
     [] {
       FilmSpec spec;
       spec.audioBytes = 0;
       spec.frames.assign(20, Bytes{});
       return BuildVpk(spec, std::vector<uint16_t>(20, 0));
     },
     false, true},
    {"CodesOfNoSense", "NOISE.VPK",
     [] {
       Bytes b = Whole();
       for (size_t i = kWholeTable + 64; i < b.size(); i += 7) b[i] = static_cast<uint8_t>(i * 31);
       return b;
     },
     false},
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedFilm : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFilm, EndsWithAnErrorOrPlaysNeverCrashesOrHangs) {
  if (FindProgram("gst-launch-1.0").empty()) GTEST_SKIP() << "GStreamer's tools are not installed";
  const Damage& d = GetParam();
  TempDir dir;
  const std::string film = dir / d.file;
  WriteFile(film, d.make());
  const std::string sink = std::string(" ! decodebin name=d d. ! queue ! videoconvert ! fakesink") +
                           (d.silent ? "" : " d. ! queue ! audioconvert ! fakesink");
  for (const std::string& source : {"filesrc location='" + film + "'", std::string("fdsrc fd=0")}) {
    // Warnings at GStreamer's level 2 (but none of GLib's criticals) are shown.
    const std::string command = "cat '" + film + "' | GST_DEBUG=2 gst-launch-1.0 " + source + sink;
    const RunResult run = RunGstShell(command);
    const std::string all = run.out + run.err;
    EXPECT_NE(run.exitCode, 124) << source << ": it hung";
    if (d.error) {
      EXPECT_EQ(run.exitCode, 1) << source << "\n" << all;
      EXPECT_NE(all.find("ERROR"), std::string::npos) << source << "\n" << all;
    } else {
      EXPECT_EQ(run.exitCode, 0) << source << "\n" << all;
    }
    EXPECT_EQ(all.find("AddressSanitizer"), std::string::npos) << all;
    EXPECT_EQ(all.find("runtime error"), std::string::npos) << all;
    EXPECT_EQ(all.find("CRITICAL"), std::string::npos) << all;
    EXPECT_EQ(all.find("invalid matrix"), std::string::npos) << all;
  }
  // GStreamer's discoverer reads a pipe as any application does.
  const RunResult discovered = RunGstShell("cat '" + film + "' | gst-discoverer-1.0 fd://0");
  const std::string all = discovered.out + discovered.err;
  EXPECT_NE(discovered.exitCode, 124) << "the discoverer hung";
  EXPECT_EQ(all.find("AddressSanitizer"), std::string::npos) << all;
  EXPECT_EQ(all.find("runtime error"), std::string::npos) << all;
  EXPECT_EQ(all.find("bad_alloc"), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFilm, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinema::testing
