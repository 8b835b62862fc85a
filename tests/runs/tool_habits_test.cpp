// kinema-tool with the habits of command-line media tools: --version, `-`
// for standard input and output in pipes, the picture's shape kept by
// default, loud sound fitted to the film's sound format, words that agree
// with their numbers, and a progress line that fits the terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "reader/film.h"
#include "run/progress.h"
#include "film/png_file.h"
#include "support/films.h"
#include "support/pictures.h"
#include "support/run.h"
#include "support/wav_files.h"

namespace kinema::tools {
namespace {

using kinema::testing::Bytes;
using kinema::testing::RunResult;
using kinema::testing::PlainPicture;
using kinema::testing::RunTool;
using kinema::testing::TempDir;
using kinema::testing::WriteWavFile;
namespace fs = std::filesystem;

TEST(ToolHabits, VersionIsTheBuildsOwnAndHelpShowsThePipes) {
  std::ifstream cmake(std::string(KINEMA_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream text;
  text << cmake.rdbuf();
  std::smatch match;
  const std::string lists = text.str();
  ASSERT_TRUE(std::regex_search(lists, match, std::regex(R"(project\(kinema VERSION ([0-9.]+))")));
  const RunResult version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "kinema-tool " + match[1].str() + "\n");
  EXPECT_EQ(version.err, "");
  // Each command's help shows its pipe.
  const struct {
    std::vector<std::string> args;
    const char* example;
  } helps[] = {
      {{"--help"}, "kinema-tool export MOVIE.VPK - --format mkv | mpv -"},
      {{"export", "--help"}, "kinema-tool export MOVIE.VPK - --format mkv | mpv -"},
      {{"encode", "--help"}, "ffmpeg -i clip.webm -f nut - | kinema-tool encode - -o CLIP.VPK"},
      {{"encode", "--help"}, "--gain"},
      {{"thumbnail", "--help"}, "kinema-tool thumbnail MOVIE.VPK - | display -"},
  };
  for (const auto& help : helps) {
    const RunResult shown = RunTool(help.args);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.out.find(help.example), std::string::npos) << shown.out;
  }
}

// A word in the command's place that names no command is said as such, with
// the commands there are and the nearest one where it is a slip; it runs no
// command's checks.
TEST(ToolHabits, AnUnknownCommandIsSaidAsSuch) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"frobnicate", "A.VDT"}, "kinema-tool: 'frobnicate' is not a command (the commands are info, export, encode, "
                                "thumbnail)\nRun with --help for more information.\n"},
      {{"exprot", "A.VDT", "a.wav"}, "kinema-tool: 'exprot' is not a command (the commands are info, export, encode, "
                                     "thumbnail); did you mean 'export'?\nRun with --help for more information.\n"},
      {{"A.VPK", "-o", "B.VPK"}, "kinema-tool: 'A.VPK' is not a command (the commands are info, export, encode, "
                                 "thumbnail)\nRun with --help for more information.\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.said);
  }
}

// Whatever the argument parser refuses is said as the tool's other messages
// are, with the tool's name first, and exits 2.
TEST(ToolHabits, TheParsersRefusalsBeginWithTheToolsName) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{}, "kinema-tool: name a command (the commands are info, export, encode, thumbnail)\n"
           "Run with --help for more information.\n"},
      {{"--frobnicate"}, "kinema-tool: '--frobnicate' is not an option of kinema-tool itself (its own are --help and "
                         "--version); a command's options follow it (the commands are info, export, encode, "
                         "thumbnail)\nRun with --help for more information.\n"},
      {{"export", "--scale", "20", "A.VDT", "a.mkv"},
       "kinema-tool: --scale: Value 20 not in range 1 to 16\nRun `kinema-tool export --help` for more information.\n"},
      {{"export", "A.VDT", "a.mkv", "--rate", "fast"},
       "kinema-tool: --rate: fast not in {board,film}\nRun `kinema-tool export --help` for more information.\n"},
      {{"info"}, "kinema-tool: FILM is required\nRun `kinema-tool info --help` for more information.\n"},
      {{"encode", "in.mp4"}, "kinema-tool: --output is required\nRun `kinema-tool encode --help` for more information.\n"},
      {{"thumbnail", "A.VDT", "a.png", "--no-such"},
       "kinema-tool: The following argument was not expected: --no-such\n"
       "Run `kinema-tool thumbnail --help` for more information.\n"},
      {{"export", "A.VDT"}, "kinema-tool: export A.VDT: give OUT after the film, or a folder with -o DIR\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.said);
  }
}

// A VDT film of `frames` numbered pictures without sound.
void WriteVdt(const std::string& path, int frames) {
  kinema::testing::FilmSpec spec;
  for (int i = 0; i < frames; ++i) spec.frames.push_back(kinema::testing::NumberedPicture(128, 120, i));
  kinema::testing::WriteFile(path, kinema::testing::BuildSiv(spec));
}

TEST(ToolHabits, WordsAgreeWithTheirNumbers) {
  TempDir dir;
  WriteVdt(dir / "ONE.VDT", 1);
  WriteVdt(dir / "TWO.VDT", 2);
  kinema::testing::FilmSpec spec;
  spec.frames = {kinema::testing::NumberedPicture(128, 120, 0)};
  spec.frameCount = 3;
  kinema::testing::WriteFile(dir / "CUT.VDT", kinema::testing::BuildSiv(spec));
  Bytes vpk = kinema::testing::BuildVpk(spec);
  kinema::testing::WriteFile(dir / "MAGIC.VPK", Bytes(vpk.begin() + 1, vpk.end()));
  const auto siv = std::search(vpk.begin() + 6, vpk.end(), std::begin("SiV"), std::end("SiV") - 1);
  ASSERT_NE(siv, vpk.end());
  *siv = 'X';
  kinema::testing::WriteFile(dir / "INNER.VPK", vpk);
  const Bytes sjv = kinema::testing::BuildSjv(spec);
  kinema::testing::WriteFile(dir / "MAGIC.SVX", Bytes(sjv.begin() + 1, sjv.end()));
  ASSERT_TRUE(film::WritePng(dir / "one.png", PlainPicture(128, 120, 0x80)));

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* said;  // on standard error, or standard output for info
  };
  const Case cases[] = {
      {{"export", dir / "ONE.VDT", dir / "frames"}, 0, ": 1 PNG picture of 128 x 120"},
      {{"export", dir / "TWO.VDT", dir / "frames2"}, 0, ": 2 PNG pictures of 128 x 120"},
      {{"export", dir / "ONE.VDT", dir / "one.mkv"}, 0, ": 1 frame at 15 fps"},
      {{"encode", dir / "one.png", "-o", dir / "ONE.VPK"}, 0, ", 1 frame at 15 fps"},
      {{"export", dir / "TWO.VDT", dir / "x", "--frames", "50-10"}, 1, "frames 50-10: the first comes after the last (give 10-50)"},
      {{"export", dir / "TWO.VDT", dir / "x", "--from", "1", "--to", "0"}, 1, "frames 1-0: the first comes after the last"},
      {{"export", dir / "ONE.VDT", dir / "x", "--frames", "5-5"}, 1, "frame 5 is not in the film (it has only frame 0)"},
      {{"export", dir / "TWO.VDT", dir / "x", "--frames", "1-2"}, 1, "frames 1-2 are not in the film (it has frames 0-1)"},
      {{"export", dir / "TWO.VDT", dir / "x", "--from", "400"}, 1, "the film has 2 frames; --from 400 is past its end"},
      {{"export", dir / "ONE.VDT", dir / "x", "--from", "#1"}, 1, "the film has 1 frame; --from #1 is past its end"},
      {{"export", dir / "TWO.VDT", dir / "x", "--from", "00:00:05"}, 1,
       "the film has 2 frames (0:00:00.133); --from 00:00:05 (frame 75) is past its end"},
      {{"export", dir / "TWO.VDT", dir / "x", "--to", "1:00"}, 1,
       "the film has 2 frames (0:00:00.133); --to 1:00 (frame 899) is past its end"},
      {{"export", dir / "TWO.VDT", dir / "x", "--from", "0.05", "--to", "0.05"}, 1,
       "--from 0.05 (frame 1) comes after --to 0.05 (frame 0): the range holds no frame"},
      {{"export", dir / "TWO.VDT", dir / "x", "--to", "0s"}, 1, "--to 0s: no frame starts before it"},
      {{"export", dir / "TWO.VDT", dir / "x", "--from", "00:00:5x"}, 2,
       "--from 00:00:5x: give a frame (120 or #120) or a time (5s, 5.5, 1:30, 01:02:03.5, 1500ms)"},
      {{"encode", dir / "one.png", "-o", dir / "X.VPK", "--poster", "3"}, 1, "--poster 3: the film has only frame 0"},
      {{"info", dir / "CUT.VDT"}, 0, "playback ends at frame 1 of 3: the file is shorter than its header says"},
      {{"info", dir / "MAGIC.VPK"}, 1, "MAGIC.VPK: not a VPK film: it does not start with the VPK001 header"},
      {{"info", dir / "INNER.VPK"}, 1, "INNER.VPK: not a VPK film: its VPK001 header does not hold a SiV header"},
      {{"info", dir / "MAGIC.SVX"}, 1, "MAGIC.SVX: not an SVX film: it does not start with the SjV header"},
  };
  for (const Case& c : cases) {
    const RunResult result = RunTool(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.said << "\n" << result.err;
    EXPECT_NE((result.err + result.out).find(c.said), std::string::npos) << result.out << result.err;
  }
  EXPECT_FALSE(fs::exists(dir / "x"));

  // A film cut short is exported to its last whole frame, and where it ends
  // is said once, also by a quiet run.
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"export", dir / "CUT.VDT", dir / (quiet ? "cutq" : "cut")};
    if (quiet) args.push_back("-q");
    const RunResult cut = RunTool(args);
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    const std::string said = dir / "CUT.VDT" + " ends at frame 1 of 3: the file is shorter than its header says\n";
    EXPECT_EQ(cut.err.substr(0, said.size()), said);
    EXPECT_EQ(cut.err.find(said, 1), std::string::npos) << cut.err;
    const std::vector<std::string> written = kinema::testing::Listing(dir / (quiet ? "cutq" : "cut"));
    EXPECT_EQ(std::count(written.begin(), written.end(), "frame-000000.png"), 1);
    EXPECT_EQ(std::count(written.begin(), written.end(), "frame-000001.png"), 0);
  }
}

// Times name the frames that start within them in the film's own timeline
// (15 fps here: frame 3 starts at 0.2 s, frame 6 at 0.4 s).
TEST(ToolHabits, ATimeRangeTakesTheFramesThatStartWithinIt) {
  TempDir dir;
  WriteVdt(dir / "TEN.VDT", 10);
  ASSERT_EQ(RunTool({"export", "-q", dir / "TEN.VDT", dir / "want", "--frames", "3-5"}).exitCode, 0);
  const std::vector<std::string> want = kinema::testing::Listing(dir / "want");
  ASSERT_EQ(want.size(), 3u);
  const std::vector<std::string> ranges[] = {
      {"--from", "0.2", "--to", "0.4"},
      {"--from", "200ms", "--to", "0:00.4"},
      {"--frames", "0.2-0.4"},
      {"--frames", "#3-#5"},
      {"--from", "#3", "--to", "0.4"},
  };
  int n = 0;
  for (const std::vector<std::string>& range : ranges) {
    const std::string out = dir / std::to_string(n++);
    std::vector<std::string> args = {"export", "-q", dir / "TEN.VDT", out};
    args.insert(args.end(), range.begin(), range.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << range[1] << "\n" << run.err;
    ASSERT_EQ(kinema::testing::Listing(out), want) << range[1];
    for (const std::string& name : want) {
      EXPECT_EQ(kinema::testing::ReadFile(out + "/" + name), kinema::testing::ReadFile(dir / "want/" + name)) << range[1];
    }
  }
}

TEST(ToolHabits, ThePicturesShapeIsKeptByDefault) {
  // White pictures into a 128 x 120 film, which the player shows 4:3: a
  // 16:9 one gets bars above and below, a tall one bars at the sides, a 4:3
  // one fills it; --fit stretch fills it with any of them.
  TempDir dir;
  struct Case {
    int width, height;
    std::vector<std::string> fit;
    bool barsAbove, barsAside;
  };
  const Case cases[] = {
      {320, 180, {}, true, false},
      {90, 120, {}, false, true},
      {160, 120, {}, false, false},
      {320, 180, {"--fit", "stretch"}, false, false},
      {90, 120, {"--fit", "stretch"}, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = std::to_string(n++);
    ASSERT_TRUE(film::WritePng(dir / (name + ".png"), PlainPicture(c.width, c.height, 0xFF)));
    std::vector<std::string> args = {"encode", dir / (name + ".png"), "-o", dir / (name + ".VDT"), "-q"};
    args.insert(args.end(), c.fit.begin(), c.fit.end());
    const RunResult encoded = RunTool(args);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    ASSERT_EQ(RunTool({"export", dir / (name + ".VDT"), dir / name, "-q"}).exitCode, 0);
    film::RgbImage back;
    ASSERT_TRUE(film::ReadPng(dir / (name + "/frame-000000.png"), back));
    auto at = [&](int x, int y) { return back.rgb[(static_cast<size_t>(y) * 128 + x) * 3]; };
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.fit.empty() ? "" : " stretch");
    EXPECT_EQ(at(64, 5), c.barsAbove ? 0 : 0xFF) << what;
    EXPECT_EQ(at(64, 114), c.barsAbove ? 0 : 0xFF) << what;
    EXPECT_EQ(at(5, 60), c.barsAside ? 0 : 0xFF) << what;
    EXPECT_EQ(at(122, 60), c.barsAside ? 0 : 0xFF) << what;
    EXPECT_EQ(at(64, 60), 0xFF) << what;
  }
}

// `count` grey 128 x 120 pictures named pic-000.png, ...
void WritePictures(const TempDir& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pic-%03d.png", i);
    ASSERT_TRUE(film::WritePng(dir / name, PlainPicture(128, 120, 0x80)));
  }
}

// The film's sound as the board plays it, left channel, decoded by the
// tools' own reader from frame `skip` on.
std::vector<int16_t> PlayedSound(const std::string& path, uint32_t skip) {
  FilmReader reader;
  const Status opened = reader.Open(path);
  EXPECT_TRUE(opened.ok()) << opened.error().message();
  SoundDecoder decoder(reader.header());
  std::vector<uint8_t> bytes;
  std::vector<int16_t> frame, left;
  for (uint32_t i = 0; i < FramesPresent(reader.header()); ++i) {
    const Status read = reader.SoundBytes(i, bytes);
    EXPECT_TRUE(read.ok()) << read.error().message();
    decoder.Decode(bytes, frame);
    for (size_t k = 0; i >= skip && k < frame.size(); k += 2) left.push_back(frame[k]);
  }
  return left;
}

double PeakToRms(const std::vector<int16_t>& samples) {
  double peak = 0, power = 0;
  for (int16_t s : samples) {
    peak = std::max(peak, std::abs(static_cast<double>(s)));
    power += static_cast<double>(s) * s;
  }
  return samples.empty() ? 0 : peak / std::sqrt(power / static_cast<double>(samples.size()));
}

std::vector<int16_t> Sine(int rate, int channels, size_t pairs, double level) {
  std::vector<int16_t> samples;
  for (size_t n = 0; n < pairs; ++n) {
    const int16_t x = static_cast<int16_t>(std::lround(level * 32767 * std::sin(2 * M_PI * 440 * n / rate)));
    for (int c = 0; c < channels; ++c) samples.push_back(x);
  }
  return samples;
}

TEST(ToolHabits, LoudSoundFitsTheSoundKind) {
  // A sine at 0.95 of full scale: the ADPCM decoder holds about half of it.
  // By default it is lowered to fit and keeps its shape (a sine's peak is
  // 1.41 times its RMS); --gain 0 keeps its level, and it is clipped.
  TempDir dir;
  WritePictures(dir, 20);
  WriteWavFile(dir / "loud.wav", 15600, 1, Sine(15600, 1, 15600 * 20 / 15, 0.95));
  const std::string pictures = dir / "pic-%03d.png";
  const RunResult fitted = RunTool({"encode", pictures, "--audio", dir / "loud.wav", "-o", dir / "FIT.VDT"});
  ASSERT_EQ(fitted.exitCode, 0) << fitted.err;
  EXPECT_NE(fitted.err.find("note: the sound was lowered by 5.6 dB so that its loudest peak fits the 11-bit range"),
            std::string::npos)
      << fitted.err;
  EXPECT_EQ(fitted.err.find("clipped"), std::string::npos) << fitted.err;
  EXPECT_NEAR(PeakToRms(PlayedSound(dir / "FIT.VDT", 1)), std::sqrt(2.0), 0.05);

  const RunResult kept = RunTool({"encode", pictures, "--audio", dir / "loud.wav", "-o", dir / "KEPT.VDT", "--gain", "0"});
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_NE(kept.err.find("sound samples were louder than ADPCM holds and were clipped"), std::string::npos) << kept.err;
  EXPECT_EQ(kept.err.find("lowered"), std::string::npos) << kept.err;
  EXPECT_LT(PeakToRms(PlayedSound(dir / "KEPT.VDT", 1)), 1.25);

  // One loud sample alone, kept as it is.
  std::vector<int16_t> click(15600, 0);
  click[5000] = 20000;
  WriteWavFile(dir / "click.wav", 15600, 1, click);
  const RunResult one = RunTool({"encode", pictures, "--audio", dir / "click.wav", "-o", dir / "ONE.VDT", "--gain", "0"});
  EXPECT_NE(one.err.find("note: 1 sound sample was louder than ADPCM holds and was clipped"), std::string::npos)
      << one.err;

  // 16-bit PCM holds the loud sine as it is; --gain scales it by hand.
  const std::vector<int16_t> stereo = Sine(44100, 2, 1470 * 20, 0.95);
  WriteWavFile(dir / "loud44.wav", 44100, 2, stereo);
  for (const char* gain : {"", "-6.0206"}) {
    const std::string film = dir / (std::string("P") + (*gain ? "H" : "") + ".V16");
    std::vector<std::string> args = {"encode", pictures, "--audio", dir / "loud44.wav", "--sound", "pcm44",
                                     "--interval", "2", "-o", film};
    if (*gain) args.insert(args.end(), {"--gain", gain});
    const RunResult pcm = RunTool(args);
    ASSERT_EQ(pcm.exitCode, 0) << pcm.err;
    EXPECT_EQ(pcm.err.find("note:"), std::string::npos) << pcm.err;
    const std::vector<int16_t> played = PlayedSound(film, 0);
    ASSERT_EQ(played.size(), 1470u * 20);
    int wrong = 0;
    for (size_t k = 0; k < played.size(); ++k) {
      const double expected = *gain ? stereo[2 * k] / 2.0 : stereo[2 * k];
      wrong += std::abs(played[k] - expected) > 0.51;
    }
    EXPECT_EQ(wrong, 0) << "gain " << gain;
  }
}

// Floating-point sound peaking at 1.5 times full scale is measured as it is,
// not as clipped when it is read: by default it is lowered until its peak
// fits and it keeps its shape; --gain 0 keeps it, clipped, and says so. (A
// mono input is played on both channels at 1/sqrt(2), so linear PCM's peak
// is 1.06 times full scale.)
TEST(ToolHabits, FloatingPointSoundBeyondFullScaleIsFittedAsItIs) {
  TempDir dir;
  WritePictures(dir, 30);
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((dir / "over.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> sine(44100);
    for (size_t n = 0; n < sine.size(); ++n) sine[n] = static_cast<float>(1.5 * std::sin(2 * M_PI * 440 * n / 44100.0));
    ASSERT_EQ(sf_writef_float(file, sine.data(), static_cast<sf_count_t>(sine.size())), 44100);
    sf_close(file);
  }
  struct Case {
    const char* sound;
    const char* gain;  // "" for the default
    const char* said;  // a note that must be there
    int peakAtLeast, peakAtMost;
    bool shapeKept;  // not clipped: a sine's peak / RMS, its top not flat
  };
  const Case cases[] = {
      {"pcm44", "", "note: the sound was lowered by 0.5 dB so that its loudest peak fits 16 bits", 32000, 32767, true},
      {"adpcm", "", "note: the sound was lowered by 9.6 dB so that its loudest peak fits the 11-bit range", 15500,
       16384, true},
      {"pcm44", "0", "note: 19,080 sound samples were louder than 16 bits hold and were clipped", 32767, 32768, false},
      {"adpcm", "0", "sound samples were louder than 16 bits hold and were clipped", 16368, 16384, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sound) + " gain '" + c.gain + "'");
    const std::string film = dir / (std::string(c.sound) + (*c.gain ? "-kept" : "") + ".V16");
    std::vector<std::string> args = {"encode", dir / "pic-%03d.png", "--audio", dir / "over.wav", "--sound",
                                     c.sound, "--interval", "2", "-o", film};
    if (*c.gain) args.insert(args.end(), {"--gain", c.gain});
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("clipped") == std::string::npos, c.shapeKept) << run.err;
    const std::vector<int16_t> played = PlayedSound(film, 1);
    ASSERT_FALSE(played.empty());
    // A clipped sine is flat at the top: many samples at the loudest the
    // sound kind holds.
    const int loudest = std::string(c.sound) == "adpcm" ? 1023 << 4 : 32767;
    int peak = 0;
    size_t flat = 0;
    for (int16_t s : played) {
      peak = std::max(peak, std::abs(int{s}));
      flat += std::abs(int{s}) >= loudest ? 1 : 0;
    }
    EXPECT_GE(peak, c.peakAtLeast);
    EXPECT_LE(peak, c.peakAtMost);
    const double flatShare = static_cast<double>(flat) / static_cast<double>(played.size());
    if (c.shapeKept) {
      EXPECT_NEAR(PeakToRms(played), std::sqrt(2.0), 0.05);
      EXPECT_LT(flatShare, 0.1);  // the ADPCM coder reaches its ends near the peaks
    } else {
      EXPECT_GT(flatShare, 0.15);
    }
  }
}

// ---- standard input and output -------------------------------------------

// A shell command line (bash, so that a pipe's statuses can be told).
RunResult Shell(const std::string& command, const std::string& cwd) {
  return kinema::testing::Run("/bin/bash", {"-c", "set -o pipefail; " + command}, {}, cwd);
}

// A V16 film of numbered pictures with 44,100 Hz sound, interval 4.
void WriteV16(const std::string& path, int frames) {
  kinema::testing::FilmSpec spec;
  spec.audioFormat = 513;
  spec.audioBytes = 2940 * 4;
  for (int i = 0; i < frames; ++i) {
    spec.frames.push_back(kinema::testing::NumberedPicture(128, 120, i));
    Bytes audio;
    for (int k = 0; k < 2940 * 2; ++k) {
      kinema::testing::PutBigEndian16(audio, static_cast<uint16_t>(std::lround(9000 * std::sin((i * 2940 + k / 2) * 0.031))));
    }
    spec.audio.push_back(audio);
  }
  kinema::testing::WriteFile(path, kinema::testing::BuildSiv(spec));
}

uint32_t Little32(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ToolHabits, PipesCarryWholeStreamsBothWays) {
  TempDir dir;
  WriteV16(dir / "A.V16", 12);
  const std::string tool = KINEMA_TOOL_BINARY;
  // A film through a pipe and back: its pictures and sound losslessly in
  // NUT or Matroska on standard output, made into a film from standard input.
  for (const char* format : {"nut", "mkv"}) {
    const std::string film = std::string("B-") + format + ".V16";
    const RunResult piped = Shell(tool + " export A.V16 - --format " + format + " -q | " + tool +
                                      " encode - -o " + film + " --sound pcm44 --interval 4 -q",
                                  dir.path());
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    ASSERT_EQ(RunTool({"export", dir / "A.V16", dir / "a", "-q", "-y"}).exitCode, 0);
    ASSERT_EQ(RunTool({"export", dir / film, dir / "b", "-q", "-y"}).exitCode, 0);
    EXPECT_EQ(Names(dir / "a"), Names(dir / "b"));
    for (const std::string& name : Names(dir / "a")) {
      EXPECT_TRUE(kinema::testing::ReadFile(dir / ("a/" + name)) == kinema::testing::ReadFile(dir / ("b/" + name)))
          << format << ": " << name;
    }
    fs::remove_all(dir / "a");
    fs::remove_all(dir / "b");
  }
  // FFmpeg's own reader takes the streams from a pipe, where it is installed.
  if (Shell("command -v ffprobe", dir.path()).exitCode == 0) {
    for (const char* format : {"nut", "mkv"}) {
      const RunResult probed = Shell(tool + " export A.V16 - --format " + format +
                                         " -q | ffprobe -v error -count_frames -show_entries "
                                         "stream=codec_name,nb_read_frames -of csv=p=0 -i pipe:0",
                                     dir.path());
      EXPECT_EQ(probed.exitCode, 0) << probed.err;
      EXPECT_EQ(probed.out.rfind("ffv1,12\nflac,", 0), 0u) << format << ": " << probed.out;
    }
  }
  // Sound alone from standard input, with pictures from files.
  WritePictures(dir, 3);
  const RunResult sound = Shell(tool + " export A.V16 - --format wav | " + tool +
                                    " encode pic-%03d.png --audio - -o C.V16 --sound pcm44 -q",
                                dir.path());
  EXPECT_EQ(sound.exitCode, 0) << sound.err;
  const std::vector<int16_t> whole = PlayedSound(dir / "A.V16", 0);
  EXPECT_EQ(PlayedSound(dir / "C.V16", 0), std::vector<int16_t>(whole.begin(), whole.begin() + 3 * 2940));
  fs::remove(dir / "C.V16");

  // A WAV stream on standard output is whole: its header has the exact
  // sizes, as in the WAV file.
  ASSERT_EQ(Shell(tool + " export A.V16 - --format wav -q | cat > piped.wav", dir.path()).exitCode, 0);
  ASSERT_EQ(RunTool({"export", dir / "A.V16", dir / "file.wav", "-q"}).exitCode, 0);
  const Bytes wav = kinema::testing::ReadFile(dir / "piped.wav");
  ASSERT_EQ(wav.size(), 44u + 12 * 2940 * 4);
  EXPECT_EQ(Little32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Little32(wav, 40), wav.size() - 44);
  EXPECT_TRUE(wav == kinema::testing::ReadFile(dir / "file.wav"));
  fs::remove(dir / "piped.wav");
  fs::remove(dir / "file.wav");

  // A reader that stops early ends the run quietly, as SIGPIPE ends others.
  for (const char* format : {"wav", "mkv"}) {
    const RunResult early = Shell(tool + " export A.V16 - --format " + format +
                                      " | head -c 100 > /dev/null; echo ${PIPESTATUS[0]}",
                                  dir.path());
    EXPECT_EQ(early.out, "141\n") << format;
    EXPECT_EQ(early.err, "") << format;
  }
  // Nothing was written beside the film, under any name.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"A.V16", "B-mkv.V16", "B-nut.V16", "pic-000.png",
                                                         "pic-001.png", "pic-002.png"}));
}

TEST(ToolHabits, DashIsRefusedWhereAPipeCannotServe) {
  TempDir dir;
  WriteV16(dir / "A.V16", 2);
  const std::string tool = KINEMA_TOOL_BINARY;
  struct Case {
    std::string command;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"export A.V16 - > out", 2, "OUT -: name the container on standard output with --format mkv, webm, nut or wav"},
      {"export A.V16 - --format mp4 > out", 2, "--format mp4: the container is finished by seeking back in its output"},
      {"export A.V16 - --format gif > out", 2, "--format gif: standard output takes mkv, webm, nut or wav"},
      {"export A.V16 a.mkv --format nut", 2, "--format is for OUT - (standard output)"},
      {"export A.V16 pics - --format mkv > out", 2, ""},
      {"encode A.V16 -o - > out", 2, "-o -: a film cannot go to standard output"},
      {"encode - -o X.VPK < /dev/null", 1, "standard input: nothing came in"},
      {"echo no video | " + tool + " encode - -o X.VPK", 1, "standard input: cannot read"},
      {"info - < A.V16", 1, "-: a film is read from its file"},
  };
  for (const Case& c : cases) {
    const std::string command = c.command.rfind("echo", 0) == 0 ? c.command : tool + " " + c.command;
    const RunResult result = Shell(command, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.command << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    std::error_code ignored;
    fs::remove(dir / "out", ignored);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"A.V16"}) << c.command;
  }
}

// ---- the progress line ----------------------------------------------------

TEST(ToolHabits, TheProgressLineFitsAnyWidth) {
  for (int columns = 1; columns <= 120; ++columns) {
    for (uint64_t done : {uint64_t{0}, uint64_t{1234}, uint64_t{99999}}) {
      const std::string line = Progress::Line("export", done, 99999, done ? 12345 : -1, columns);
      EXPECT_LT(static_cast<int>(line.size()), std::max(columns, 2)) << columns << ": " << line;
    }
  }
  // The bar shrinks, then the time left, the count and the label go.
  EXPECT_EQ(Progress::Line("encode", 50, 200, 3, 80),
            "encode [#######.......................]  25% 50/200 frames, 3 s left");
  EXPECT_EQ(Progress::Line("encode", 50, 200, 3, 60), "encode [#####................]  25% 50/200 frames, 3 s left");
  EXPECT_EQ(Progress::Line("encode", 50, 200, 3, 45), "encode [####............]  25% 50/200 frames");
  EXPECT_EQ(Progress::Line("encode", 50, 200, 3, 30), "encode [###............]  25%");
  EXPECT_EQ(Progress::Line("encode", 50, 200, 3, 20), "[###.........]  25%");
  EXPECT_EQ(Progress::Line("encode", 50, 200, 3, 8), "25%");
  EXPECT_EQ(Progress::Line("export", 150, 150, -1, 50), "export [####################] 100% 150/150 frames");
}

// kinema-tool with standard error on a pseudo-terminal of `columns`
// columns: all that it draws there. `resize` (when not 0) is the width the
// terminal takes once the first update has come.
struct TerminalRun {
  int exitCode = -1;
  std::string screen;
  size_t beforeResize = 0;  // bytes drawn before the terminal was resized
};

TerminalRun RunOnTerminal(const std::vector<std::string>& args, int columns, int resize = 0) {
  TerminalRun run;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  std::vector<std::string> strings = {KINEMA_TOOL_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv = testing::Pointers(strings);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(slave, 2);
    close(master);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  bool resized = resize == 0;
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 20000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the tool has closed the terminal
    run.screen.append(buffer, static_cast<size_t>(n));
    if (!resized && run.screen.find('%') != std::string::npos) {
      // Held still while the window changes, so that the updates after it
      // are drawn for the new width.
      kill(pid, SIGSTOP);
      size.ws_col = static_cast<unsigned short>(resize);
      ioctl(master, TIOCSWINSZ, &size);
      run.beforeResize = run.screen.size();
      kill(pid, SIGCONT);
      resized = true;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The progress updates in what was drawn: each begins with a carriage
// return and ends by clearing the rest of the line.
std::vector<std::string> Updates(const std::string& screen) {
  std::vector<std::string> updates;
  for (size_t at = screen.find('\r'); at != std::string::npos; at = screen.find('\r', at + 1)) {
    const size_t end = screen.find("\033[K", at);
    if (end == std::string::npos) break;
    const std::string update = screen.substr(at + 1, end - at - 1);
    if (update.find('%') != std::string::npos) updates.push_back(update);
  }
  return updates;
}

TEST(ToolHabits, TheProgressLineFitsTheTerminalAndFollowsItsSize) {
  TempDir dir;
  WriteVdt(dir / "LONG.VDT", 150);
  const TerminalRun narrow = RunOnTerminal({"export", dir / "LONG.VDT", dir / "a", "--scale", "4"}, 50);
  ASSERT_EQ(narrow.exitCode, 0) << narrow.screen;
  const std::vector<std::string> updates = Updates(narrow.screen);
  ASSERT_GE(updates.size(), 2u) << narrow.screen;
  for (const std::string& update : updates) {
    EXPECT_LT(update.size(), 50u) << update;
    EXPECT_EQ(update.find('\n'), std::string::npos) << update;
  }
  EXPECT_EQ(updates.back(), "export [####################] 100% 150/150 frames");
  // Nothing but the updates before the summary: no update wrapped or was
  // written on a line of its own.
  const size_t summary = narrow.screen.find("wrote ");
  ASSERT_NE(summary, std::string::npos) << narrow.screen;
  EXPECT_EQ(narrow.screen.substr(0, summary).find('\n'), std::string::npos) << narrow.screen;
  EXPECT_EQ(narrow.screen.substr(summary - 4, 4), "\r\033[K") << "the line is cleared before the summary";

  const TerminalRun resized = RunOnTerminal({"export", dir / "LONG.VDT", dir / "b", "--scale", "4"}, 100, 30);
  ASSERT_EQ(resized.exitCode, 0) << resized.screen;
  const std::vector<std::string> before = Updates(resized.screen.substr(0, resized.beforeResize));
  const std::vector<std::string> after = Updates(resized.screen.substr(resized.beforeResize));
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty()) << "the export ended before the terminal was resized";
  EXPECT_GE(before.front().size(), 50u) << before.front();
  for (const std::string& update : after) EXPECT_LT(update.size(), 30u) << update;
}

// A job of many films draws one line for the whole job, counting films; the
// films' own lines are not drawn, and what the job says goes above it.
TEST(ToolHabits, AJobOfManyFilmsDrawsOneProgressLine) {
  TempDir dir;
  for (const char* name : {"A.VDT", "B.VDT", "C.VDT"}) WriteVdt(dir / name, 60);
  const TerminalRun run = RunOnTerminal({"export", dir / "A.VDT", dir / "B.VDT", dir / "C.VDT", "-o", dir / "out",
                                         "--format", "png", "-j", "2", "--scale", "4"}, 100);
  ASSERT_EQ(run.exitCode, 0) << run.screen;
  const std::vector<std::string> updates = Updates(run.screen);
  ASSERT_FALSE(updates.empty()) << run.screen;
  for (const std::string& update : updates) {
    EXPECT_NE(update.find("/3 films"), std::string::npos) << update;
  }
  EXPECT_EQ(updates.back(), "export [##############################] 100% 3/3 films");
  // Every summary starts a line of its own.
  for (size_t at = run.screen.find("wrote "); at != std::string::npos; at = run.screen.find("wrote ", at + 1)) {
    const char before = at == 0 ? '\n' : run.screen[at - 1];
    EXPECT_TRUE(before == '\n' || before == 'K') << run.screen;
  }
}

}  // namespace
}  // namespace kinema::tools
