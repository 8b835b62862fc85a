// Playing films through build/kinema as a user does: what the screen showed
// (the PNG captures), what the board played (the WAV) and the port accesses
// (the trace). Every frame of the test films shows its own number in its
// pixels, so the captures tell which frames were shown, and in which order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "film/adpcm.h"
#include "film/png_file.h"
#include "machine/machine.h"
#include "support/films.h"
#include "support/port_script.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema::testing {
namespace {

// Frame n shows the number n + kNumberBase: red is then never 0, so no pixel
// of a frame is black.
constexpr int kNumberBase = 33;

Bytes Frame(int n) { return NumberedPicture(128, 120, n + kNumberBase); }

FilmSpec SilentFilm(int frames) {
  FilmSpec spec;
  spec.frameInterval = 4;
  for (int n = 0; n < frames; ++n) spec.frames.push_back(Frame(n));
  return spec;
}

// VPK frame n > 0 rebuilds only its band of 15 lines (band n % 8) from
// literals and copies the rest from the picture before it, so a picture holds
// the numbers of eight earlier frames and is right only when every frame
// before it was decoded in order.
Bytes BandVpkStream(int n) {
  if (n == 0) return LiteralVpkStream(Frame(0));
  const int band = n % 8, first = band * 15 * 128, count = 15 * 128, total = 120 * 128;
  Bytes picture = Frame(n);
  Bytes out(static_cast<size_t>(first / 2), 0x66);
  out.push_back(0xD0);
  for (int i = first; i < first + count; ++i) {
    out.push_back(picture[2 * i]);
    out.push_back(static_cast<uint8_t>((picture[2 * i + 1] & 0xFE) | (i == first + count - 1 ? 1 : 0)));
  }
  out.insert(out.end(), static_cast<size_t>((total - first - count) / 2), 0x66);
  return out;
}

// The number that band `band` of VPK picture n shows.
int BandNumber(int n, int band) { return n >= band ? n - ((n - band) % 8) : 0; }

struct FilmRun {
  RunResult result;
  std::vector<machine::ScreenImage> captures;
  std::string trace;
  Bytes wav;
};

class PlaybackRun : public ::testing::Test {
 protected:
  FilmRun Play(const std::string& film, std::vector<std::string> args, const std::string& keys,
           std::map<std::string, std::string> env = {}) {
    std::string captures = dir / ("captures-" + std::to_string(++runs));
    env["KINEMA_CAPTURE"] = captures;
    env["KINEMA_KEYS"] = keys;
    env["KINEMA_CLOCK"] = "fast";
    if (!env.count("KINEMA_TRACE")) env["KINEMA_TRACE"] = dir / "trace.txt";
    args.push_back(film);
    FilmRun run;
    run.result = RunPlayer(args, env);
    for (int i = 1;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/screen-%06d.png", i);
      machine::ScreenImage image;
      if (!std::filesystem::exists(captures + name) || !film::ReadPng(captures + name, image)) break;
      run.captures.push_back(std::move(image));
    }
    Bytes trace = ReadFile(env["KINEMA_TRACE"]);
    run.trace.assign(trace.begin(), trace.end());
    if (env.count("KINEMA_AUDIO")) run.wav = ReadFile(env["KINEMA_AUDIO"].substr(4));
    return run;
  }
  std::string WriteFilm(const std::string& name, const Bytes& bytes) {
    WriteFile(dir / name, bytes);
    return dir / name;
  }

  TempDir dir;
  int runs = 0;
};

uint16_t ScreenPixelAt(const machine::ScreenImage& image, int x, int y) {
  const uint8_t* rgb = &image.rgb[3 * (static_cast<size_t>(y) * image.width + x)];
  return static_cast<uint16_t>((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | (rgb[2] >> 3));
}

// The frame whose picture pixel (px, py) is at screen (x, y), if one is.
std::optional<int> FrameAt(const machine::ScreenImage& image, int x, int y, int px = 4, int py = 4) {
  if (x >= image.width || y >= image.height) return std::nullopt;
  uint16_t pixel = ScreenPixelAt(image, x, y);
  if ((pixel & 31) != ((px + py) & 31) || pixel == 0) return std::nullopt;
  return NumberOfScreenPixel(pixel) - kNumberBase;
}

// The frames shown at zoom 1 in the centre, in capture order.
// Widened by 1.25, picture pixel 4 is at screen offset 5.
std::vector<int> FramesShown(const FilmRun& run, int left = 256, int top = 140, bool widened = false) {
  std::vector<int> frames;
  for (const machine::ScreenImage& image : run.captures) {
    if (auto n = FrameAt(image, left + (widened ? 5 : 4), top + 4)) frames.push_back(*n);
  }
  return frames;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Silent frames are 66 ms apart, the first 66 ms after play begins: a key at
// KeyAfterFrame(k) is taken right after frame k is shown. A frame after which
// a quit key is taken is drawn, but the program ends before the machine idles
// again, so no capture shows it.
std::string KeyAfterFrame(int k, const char* key) { return std::to_string(66 * k + 33) + "ms:" + key; }

// ---- frame sequences --------------------------------------------------------

TEST_F(PlaybackRun, SilentFilmPlaysStraightAtSixtySixTicksAFrame) {
  std::string film = WriteFilm("A.VDT", BuildSiv(SilentFilm(12)));
  FilmRun run = Play(film, {"/P0", "/K"}, "");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(FramesShown(run), Range(0, 11));
  // One key poll after each frame; 66 ticks of the 1 ms timer before each.
  std::vector<int> ticksBeforePoll;
  int ticks = 0;
  for (const std::string& line : TraceLines(run.trace)) {
    if (line == "irq 08") ++ticks;
    if (line.rfind("int18 01", 0) == 0) {
      ticksBeforePoll.push_back(ticks);
      ticks = 0;
    }
  }
  EXPECT_EQ(ticksBeforePoll, std::vector<int>(12, 66));
}

TEST_F(PlaybackRun, StartFrameRepeatAndSeeks) {
  std::string film = WriteFilm("B.VDT", BuildSiv(SilentFilm(12)));
  // From frame 3 with repeat: 3-11, then again from 3 (not 0). In the second
  // pass: rewind by 5 after frame 6 gives 2; forward by 1 after frame 4 skips 5.
  std::string keys = KeyAfterFrame(12, "LEFT") + " " + KeyAfterFrame(15, "KP8") + " " + KeyAfterFrame(20, "ESC");
  FilmRun run = Play(film, {"/P0", "/K", "/R", "/F3"}, keys);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  std::vector<int> shown = FramesShown(run);
  EXPECT_EQ(shown, Concat({Range(3, 11), Range(3, 6), Range(2, 4), Range(6, 9)}));
}

TEST_F(PlaybackRun, RewindPastTheStartAndForwardPastTheEnd) {
  std::string film = WriteFilm("C.VDT", BuildSiv(SilentFilm(12)));
  // Rewind by 5 after frame 3: frame 0 next. Forward after frame 10: the film
  // ends without frame 11, and the program with it.
  std::string keys = KeyAfterFrame(3, "LEFT") + " " + KeyAfterFrame(14, "KP8");
  FilmRun run = Play(film, {"/P0", "/K"}, keys);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(FramesShown(run), Concat({Range(0, 3), Range(0, 10)}));
}

TEST_F(PlaybackRun, AbRepeatFromTheCommandLineAndFromTheKeys) {
  std::string film = WriteFilm("D.VDT", BuildSiv(SilentFilm(12)));
  FilmRun fromOptions = Play(film, {"/P0", "/K", "/SA3", "/SB6", "/F9"}, KeyAfterFrame(9, "ESC"));
  std::vector<int> shown = FramesShown(fromOptions);
  EXPECT_EQ(shown, Concat({Range(3, 6), Range(3, 6), Range(3, 3)}));
  // A negative A point counts as frame 0: the loop starts there and every
  // wrap goes back there.
  FilmRun negativeA = Play(film, {"/P0", "/K", "/SA-5", "/SB3"}, KeyAfterFrame(9, "ESC"));
  EXPECT_EQ(negativeA.result.exitCode, 0) << negativeA.result.err;
  EXPECT_EQ(FramesShown(negativeA), Concat({Range(0, 3), Range(0, 3), Range(0, 0)}));

  // A at frame 0, B at frame 3, A-B on after frame 4: 0-4, then 0-3 again
  // and again, until it goes off after frame 2. Then A at frame 5, with B (3)
  // before it, on after frame 6: frame 5 over and over (one capture, the
  // screen does not change) until it goes off again.
  std::string keys = KeyAfterFrame(0, "KP0") + " " + KeyAfterFrame(3, "KPCOMMA") + " " + KeyAfterFrame(4, "KPDOT") +
                     " " + KeyAfterFrame(11, "KPDOT") + " " + KeyAfterFrame(14, "KP0") + " " +
                     KeyAfterFrame(15, "KPDOT") + " " + KeyAfterFrame(20, "KPDOT");
  FilmRun fromKeys = Play(film, {"/P0", "/K"}, keys);
  EXPECT_EQ(fromKeys.result.exitCode, 0) << fromKeys.result.err;
  EXPECT_EQ(FramesShown(fromKeys), Concat({Range(0, 4), Range(0, 3), Range(0, 5), {6, 5}, Range(6, 11)}));
}

// ---- several films ---------------------------------------------------------------

// Several films, or a folder, are played one after the other with the same
// options; a film the player refuses is said and skipped, and its failure is
// the exit code.
TEST_F(PlaybackRun, SeveralFilmsAndAFolderPlayInTurn) {
  auto filmFrom = [](int first) {
    FilmSpec spec;
    for (int n = first; n < first + 3; ++n) spec.frames.push_back(Frame(n));
    return BuildSiv(spec);
  };
  std::filesystem::create_directories(dir / "films");
  WriteFilm("films/A.VDT", filmFrom(0));
  WriteFilm("films/c.vdt", filmFrom(20));
  WriteFilm("films/B.VDT", Bytes{'S', 'i', 'V'});  // ends inside its header
  WriteFilm("films/NOTES.TXT", Bytes{'x'});
  FilmRun folder = Play(dir / "films", {"/P0", "/K"}, "");
  EXPECT_EQ(folder.result.exitCode, 255) << folder.result.err;
  EXPECT_EQ(FramesShown(folder), Concat({Range(0, 2), Range(20, 22)}));
  EXPECT_NE(folder.result.err.find("kinema: " + (dir / "films/B.VDT") + " (2/3) is skipped: the player refuses it\n"),
            std::string::npos)
      << folder.result.err;

  FilmRun two = Play(dir / "films/A.VDT", {"/P0", "/K", dir / "films/c.vdt"}, "");
  EXPECT_EQ(two.result.exitCode, 0) << two.result.err;
  EXPECT_EQ(FramesShown(two), Concat({Range(20, 22), Range(0, 2)}));
  // One trace for the whole run: each film's key polls in turn.
  int polls = 0;
  for (const std::string& line : TraceLines(two.trace)) polls += line.rfind("int18 01", 0) == 0;
  EXPECT_EQ(polls, 6);
}

// Each film of several, with sound on, is that film played alone: its WAV
// (the first film's in PATH, film N's in PATH-N), its stretch of the one
// trace and its captures in turn are those of its single run with the same
// options and key script. The keys turn the volume down, set A and B and
// start A-B repeat, so a film that kept the last one's records, its ADPCM
// decoder or its staging buffer would differ.
TEST_F(PlaybackRun, EachFilmOfSeveralWithSoundIsThatFilmAlone) {
  auto adpcmFilm = [](int seed) {
    FilmSpec spec = SilentFilm(12);
    spec.audioFormat = 4;
    spec.audioBytes = 520;
    for (int n = 0; n < 12; ++n) {
      Bytes codes(520);
      for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>((i * 7 + n * 13 + seed) ^ (i >> 2));
      spec.audio.push_back(codes);
    }
    return BuildSiv(spec);
  };
  FilmSpec pcm = SilentFilm(8);
  pcm.audioFormat = 513;
  pcm.audioBytes = 5880;
  for (int n = 0; n < 8; ++n) {
    Bytes sound;
    for (uint32_t i = 0; i < pcm.audioBytes; i += 2) PutBigEndian16(sound, static_cast<uint16_t>(0x0301 * (n + 1) + i));
    pcm.audio.push_back(sound);
  }
  const std::vector<std::string> films = {WriteFilm("T1.VDT", adpcmFilm(0)), WriteFilm("T2.VDT", adpcmFilm(91)),
                                          WriteFilm("T3.VDT", BuildSiv(pcm))};
  const std::string keys = KeyAfterFrame(1, "ROLLDOWN") + " " + KeyAfterFrame(2, "KP0") + " " +
                           KeyAfterFrame(4, "KPCOMMA") + " " + KeyAfterFrame(5, "KPDOT") + " " +
                           KeyAfterFrame(9, "ESC");
  const struct {
    const char* what;
    std::vector<size_t> films;
  } cases[] = {{"ADPCM then ADPCM", {0, 1}}, {"ADPCM, ADPCM, then 44.1 kHz", {0, 1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FilmRun> alone;
    for (size_t f : c.films) {
      alone.push_back(Play(films[f], {"/K"}, keys,
                           {{"KINEMA_AUDIO", "wav:" + (dir / "alone.wav")}, {"KINEMA_TRACE", dir / "alone.trace"}}));
      ASSERT_EQ(alone.back().result.exitCode, 0) << alone.back().result.err;
    }
    std::vector<std::string> args = {"/K"};
    for (size_t i = 0; i + 1 < c.films.size(); ++i) args.push_back(films[c.films[i]]);
    FilmRun several = Play(films[c.films.back()], args, keys, {{"KINEMA_AUDIO", "wav:" + (dir / "out.wav")}});
    ASSERT_EQ(several.result.exitCode, 0) << several.result.err;
    std::string trace;
    std::vector<machine::ScreenImage> captures;
    for (size_t i = 0; i < alone.size(); ++i) {
      SCOPED_TRACE("film " + std::to_string(i + 1));
      const std::string wav = i == 0 ? dir / "out.wav" : dir / ("out-" + std::to_string(i + 1) + ".wav");
      EXPECT_TRUE(ReadFile(wav) == alone[i].wav) << wav;
      trace += alone[i].trace;
      captures.insert(captures.end(), alone[i].captures.begin(), alone[i].captures.end());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ("out-" + std::to_string(alone.size() + 1) + ".wav")));
    EXPECT_TRUE(several.trace == trace);
    EXPECT_EQ(several.captures.size(), captures.size());
    EXPECT_TRUE(several.captures == captures);
  }
  // The volume key reached the board, and A-B repeat the play: the keys did
  // something for each film to keep to.
  EXPECT_NE(Play(films[1], {"/K"}, keys, {{"KINEMA_AUDIO", "wav:" + (dir / "k.wav")}}).wav,
            Play(films[1], {"/K"}, "", {{"KINEMA_AUDIO", "wav:" + (dir / "k.wav")}}).wav);
}

// The player and the tools take a folder's films by one rule: a film known by
// its content counts too (the player then refuses it by its name, with the
// hint), and a FIFO or a folder named as a film is named as passed over.
TEST_F(PlaybackRun, AFolderGivesThePlayerAndTheToolsTheSameFilms) {
  std::filesystem::create_directories(dir / "films/X.VDT");
  FilmSpec spec = SilentFilm(2);
  WriteFilm("films/A.VDT", BuildSiv(spec));
  WriteFilm("films/noext", BuildSiv(spec));
  ASSERT_EQ(mkfifo((dir / "films/P.VPK").c_str(), 0600), 0);
  const std::string passed = (dir / "films/P.VPK") + " is passed over: a FIFO, not a film file\n" +
                             (dir / "films/X.VDT") + " is passed over: a folder, not a film file\n";
  auto said = [](const std::string& err, const std::string& program, const std::string& notes) {
    std::string expected;
    for (size_t at = 0, end; (end = notes.find('\n', at)) != std::string::npos; at = end + 1) {
      expected += program + ": " + notes.substr(at, end + 1 - at);
    }
    return err.find(expected) != std::string::npos;
  };
  FilmRun folder = Play(dir / "films", {"/P0", "/K"}, "");
  EXPECT_EQ(folder.result.exitCode, 255) << folder.result.err;
  EXPECT_TRUE(said(folder.result.err, "kinema", passed)) << folder.result.err;
  EXPECT_EQ(FramesShown(folder), Range(0, 1));
  EXPECT_NE(folder.result.err.find("kinema: " + (dir / "films/noext") + " (2/2) is skipped"), std::string::npos)
      << folder.result.err;
  EXPECT_NE(folder.result.err.find("this file holds a VDT film"), std::string::npos) << folder.result.err;
#ifdef KINEMA_TOOL_BINARY
  const RunResult info = RunTool({"info", dir / "films"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(said(info.err, "kinema-tool", passed)) << info.err;
  EXPECT_LT(info.out.find(dir / "films/A.VDT"), info.out.find(dir / "films/noext")) << info.out;
#endif
}

// ---- settings file ---------------------------------------------------------------

// The same settings saved as UTF-8 by a Linux editor and as Shift-JIS: the
// player reads the same and plays the same, port for port. A line that sets
// nothing is said, naming the file and the line.
TEST_F(PlaybackRun, AUtf8SettingsFilePlaysAsItsShiftJisTwin) {
  std::string film = WriteFilm("U.VDT", BuildSiv(SilentFilm(12)));
  const std::string text = "; 早送りを → に\r\n早送り=60\r\n\r\n拡大再生 = 4\r\n音量=3\r\n";
  WriteFile(dir / "UTF8.INI", Bytes(text.begin(), text.end()));
  const std::string sjis = Sjis(text);
  ASSERT_NE(sjis, text);
  WriteFile(dir / "SJIS.INI", Bytes(sjis.begin(), sjis.end()));
  std::vector<FilmRun> runs;
  for (const char* ini : {"SJIS.INI", "UTF8.INI"}) {
    runs.push_back(Play(film, {"/P0", "/K"}, KeyAfterFrame(3, "RIGHT"),
                        {{"KINEMA_INI", dir / ini}, {"KINEMA_TRACE", dir / (std::string(ini) + ".trace")}}));
    const FilmRun& run = runs.back();
    SCOPED_TRACE(ini);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    // Zoom 2 from the file (picture pixel 4 at 8 from the corner); the right
    // cursor key steps forward.
    EXPECT_EQ(FramesShown(run, 192 + 4, 80 + 4), Concat({Range(0, 3), Range(5, 11)}));
    const std::string said = "kinema: " + (dir / ini) + ":5: \"音量=3\" sets nothing the player knows\n";
    EXPECT_EQ(run.result.err.substr(0, said.size()), said);
    EXPECT_EQ(run.result.err.find("sets nothing", said.size()), std::string::npos) << run.result.err;
  }
  EXPECT_FALSE(runs[0].trace.empty());
  EXPECT_EQ(runs[0].trace, runs[1].trace);
  EXPECT_EQ(runs[0].result.out, runs[1].result.out);
}

// ---- poster --------------------------------------------------------------------

TEST_F(PlaybackRun, PosterStepsOneFrameWithinTheFilm) {
  FilmSpec spec = SilentFilm(4);
  spec.poster = SolidPicture(128, 120, 0x8420);
  std::string film = WriteFilm("E.VDT", BuildSiv(spec));
  // KP8 five times: frames 1, 2, 3, then no step at the last frame; LEFT
  // five times: 2, 1, 0, 0, 0. KP8 also toggled the top middle cell five
  // times: on when the film plays.
  std::string keys;
  int t = 10;
  for (const char* key : {"KP8", "KP8", "KP8", "KP8", "KP8", "LEFT", "LEFT", "LEFT", "LEFT", "LEFT", "RETURN"}) {
    keys += std::to_string(t) + "ms:" + key + " ";
    t += 10;
  }
  FilmRun run = Play(film, {"/P0"}, keys);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  ASSERT_FALSE(run.captures.empty());
  EXPECT_EQ(ScreenPixelAt(run.captures[0], 260, 144), 0x4210) << "the poster, grey";
  EXPECT_EQ(FramesShown(run), Concat({Range(1, 3), {2, 1, 0}, Range(0, 3)}));
  // In play, the top middle copy at (256, 0).
  EXPECT_EQ(FrameAt(run.captures.back(), 256 + 4, 4), 3);
}

TEST_F(PlaybackRun, QuitInThePosterAndInPlayEndsTheProgramNormally) {
  std::string film = WriteFilm("F.VDT", BuildSiv(SilentFilm(12)));
  FilmRun poster = Play(film, {"/P0"}, "10ms:ESC");
  EXPECT_EQ(poster.result.exitCode, 0);
  EXPECT_EQ(FramesShown(poster), std::vector<int>{});
  EXPECT_EQ(poster.trace.find("irq 08"), std::string::npos) << "the tick was never started";
  FilmRun play = Play(film, {"/P0"}, "10ms:SPACE " + std::to_string(10 + 66 * 2 + 33) + "ms:RETURN");
  EXPECT_EQ(play.result.exitCode, 0);
  EXPECT_EQ(FramesShown(play), Range(0, 1));
}

TEST_F(PlaybackRun, AStartPastTheEndShowsNothingAndEndsEvenWithRepeat) {
  std::string film = WriteFilm("G.VDT", BuildSiv(SilentFilm(5)));
  FilmRun run = Play(film, {"/P0", "/K", "/R", "/F7"}, "");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(FramesShown(run), std::vector<int>{});
}

// A film of 32,769 tiny frames, 60 a second: the last frame the 16-bit frame
// counter can hold, 32,767, is shown, in straight play and from /F32767, and
// the film ends after it. Frames up to 32,765 are one picture, so that the
// screen changes (and a capture is written) only at the frames that matter:
// frame 32,766 shows 1, 32,767 shows 2 and 32,768 would show 3.
TEST_F(PlaybackRun, TheLastFrameTheCounterHoldsIsShownAndTheFilmEndsAfterIt) {
  constexpr int kFrames = 32769, kSide = 16;
  auto label = [](int n) { return n < 32766 ? 0 : n - 32765; };
  FilmSpec spec;
  spec.width = kSide;
  spec.height = kSide;
  spec.frameInterval = 1;
  for (int n = 0; n < kFrames; ++n) spec.frames.push_back(NumberedPicture(kSide, kSide, label(n) + kNumberBase));
  std::string film = WriteFilm("LONG.SVD", BuildSjv(spec));
  const int left = (640 - kSide) / 2, top = (400 - kSide) / 2;
  auto polls = [](const FilmRun& run) {
    size_t count = 0;
    for (const std::string& line : TraceLines(run.trace)) count += line.rfind("int18 01", 0) == 0;
    return count;
  };

  FilmRun straight = Play(film, {"/P0", "/K"}, "");
  EXPECT_EQ(straight.result.exitCode, 0) << straight.result.err;
  EXPECT_EQ(FramesShown(straight, left, top), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(polls(straight), 32768u) << "frames 0 to 32,767, each followed by its key poll";

  FilmRun fromLast = Play(film, {"/P0", "/K", "/F32767"}, "");
  EXPECT_EQ(fromLast.result.exitCode, 0) << fromLast.result.err;
  EXPECT_EQ(FramesShown(fromLast, left, top), std::vector<int>{2});
  EXPECT_EQ(polls(fromLast), 1u);
}

// ---- VPK films: every move lands on the picture that straight play shows ---------

// The VPK frame on the screen at zoom 1, checked band by band against the
// picture that straight play decodes at that frame: its number, -1 when the
// picture is not that one, nothing when no frame is there.
std::optional<int> VpkFrameShown(const machine::ScreenImage& image, int left = 256, int top = 140) {
  int numbers[8];
  for (int band = 0; band < 8; ++band) {
    auto n = FrameAt(image, left + 4, top + band * 15 + 4, 4, band * 15 + 4);
    if (!n) return std::nullopt;
    numbers[band] = *n;
  }
  int frame = *std::max_element(numbers, numbers + 8);
  for (int band = 0; band < 8; ++band) {
    if (numbers[band] != BandNumber(frame, band)) return -1;
  }
  return frame;
}

std::vector<int> VpkFramesShown(const FilmRun& run) {
  std::vector<int> frames;
  for (const machine::ScreenImage& image : run.captures) {
    if (auto n = VpkFrameShown(image)) frames.push_back(*n);
  }
  return frames;
}

FilmSpec BandVpkSpec(int frames) {
  FilmSpec spec;
  spec.frameInterval = 4;
  for (int n = 0; n < frames; ++n) spec.frames.push_back(BandVpkStream(n));
  return spec;
}

TEST_F(PlaybackRun, VpkStartFrameSeeksAndRepeatShowExactPictures) {
  std::string film = WriteFilm("H.VPK", BuildVpk(BandVpkSpec(40)));
  // From 20 (decoded from the picture kept at 16), repeat; in the second pass
  // rewind after 22 to 18, forward after 20 to 22.
  std::string keys = KeyAfterFrame(22, "LEFT") + " " + KeyAfterFrame(25, "KP8") + " " + KeyAfterFrame(30, "ESC");
  FilmRun run = Play(film, {"/P0", "/K", "/R", "/F20"}, keys);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(VpkFramesShown(run), Concat({Range(20, 39), Range(20, 22), Range(18, 20), Range(22, 25)}));
}

TEST_F(PlaybackRun, VpkAbWrapToANonZeroPointIsExact) {
  std::string film = WriteFilm("I.VPK", BuildVpk(BandVpkSpec(40)));
  FilmRun run = Play(film, {"/P0", "/K", "/SA25", "/SB30"}, KeyAfterFrame(13, "ESC"));
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(VpkFramesShown(run), Concat({Range(25, 30), Range(25, 30), Range(25, 25)}));
}

TEST_F(PlaybackRun, VpkPosterStepsAreDecodedAndRewindReachesFrameZero) {
  std::string film = WriteFilm("J.VPK", BuildVpk(BandVpkSpec(12)));
  std::string keys = "10ms:KP8 20ms:KP8 30ms:KP8 40ms:LEFT 50ms:LEFT 60ms:LEFT 70ms:LEFT 80ms:RETURN";
  int play = 80;
  keys += " " + std::to_string(play + 66 * 3 + 33) + "ms:LEFT " + std::to_string(play + 66 * 7 + 33) + "ms:ESC";
  FilmRun run = Play(film, {"/P0"}, keys);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  // Poster: 1, 2, 3, 2, 1, 0 (and 0 again, unchanged); play from 0, rewind
  // by 5 after frame 3: frame 0 next.
  EXPECT_EQ(VpkFramesShown(run), Concat({Range(1, 3), {2, 1, 0}, Range(0, 3), Range(0, 2)}));
}

TEST_F(PlaybackRun, VpkFilmWithAShortSizeTablePlaysTheFramesItDescribes) {
  FilmSpec spec = BandVpkSpec(10);
  spec.frameCount = 16;  // six frames more than the table and the file hold
  std::string film = WriteFilm("R.VPK", BuildVpk(spec));
  FilmRun run = Play(film, {"/P0", "/K"}, "");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(VpkFramesShown(run), Range(0, 9));
}

// ---- sound -------------------------------------------------------------------

// The samples of a WAV file's data chunk.
Bytes WavData(const Bytes& wav) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t(wav[at + 7]) << 24;
    if (std::equal(wav.begin() + at, wav.begin() + at + 4, "data")) {
      return Bytes(wav.begin() + at + 8, wav.begin() + at + 8 + std::min<size_t>(size, wav.size() - at - 8));
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST_F(PlaybackRun, FilmWithSoundShowsOneFrameAFifoInterruptAndPlaysEachFrameAfterIt) {
  constexpr int kFrames = 8;
  constexpr uint32_t kAudio = 5880;  // 1/30 s of 44.1 kHz stereo
  FilmSpec spec = SilentFilm(kFrames);
  spec.audioFormat = 513;
  spec.audioBytes = kAudio;
  for (int n = 0; n < kFrames; ++n) {
    Bytes sound;
    for (uint32_t i = 0; i < kAudio; i += 2) PutBigEndian16(sound, static_cast<uint16_t>(0x0101 * (n + 1) + (i / 2) % 64));
    spec.audio.push_back(sound);
  }
  std::string film = WriteFilm("K.VDT", BuildSiv(spec));
  FilmRun run = Play(film, {"/K"}, "", {{"KINEMA_AUDIO", "wav:" + (dir / "k.wav")}});
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(FramesShown(run), Range(0, kFrames - 1));

  // Trace: one board interrupt before each frame; the interrupt that releases
  // frame n + 1 sends the sound of frame n. After the last frame the keys are
  // polled while three more come: the one that sends the last frame's sound,
  // then two that send silence, the first pushing the queued sound out.
  std::vector<std::string> lines = TraceLines(run.trace);
  std::vector<int> irqsBeforePoll;
  std::vector<Bytes> sent;
  int irqs = 0;
  for (const std::string& line : lines) {
    if (line.rfind("irq ", 0) == 0 && line != "irq 08") {
      ++irqs;
      sent.emplace_back();
    } else if (line.rfind("out A46C ", 0) == 0 && !sent.empty()) {
      sent.back().push_back(static_cast<uint8_t>(std::stoi(line.substr(9), nullptr, 16)));
    } else if (line.rfind("int18 01", 0) == 0) {
      irqsBeforePoll.push_back(irqs);
      irqs = 0;
    }
  }
  std::vector<int> played = std::vector<int>(kFrames, 1);
  played.insert(played.end(), {0, 1, 1});
  EXPECT_EQ(irqsBeforePoll, played);
  ASSERT_EQ(sent.size(), size_t{kFrames + 3});
  EXPECT_EQ(sent[0], Bytes(kAudio, 0)) << "before frame 0 there is no sound to send";
  for (int n = 0; n < kFrames; ++n) EXPECT_EQ(sent[n + 1], spec.audio[n]) << "frame " << n;
  EXPECT_EQ(sent[kFrames + 1], Bytes(16384, 0));
  EXPECT_EQ(sent[kFrames + 2], Bytes(16384, 0));

  // The WAV: the FIFO's silence, then every frame's sound in order, and the
  // little silence that was played before the last interrupt came.
  Bytes data = WavData(run.wav);
  size_t start = 0;
  while (start < data.size() && data[start] == 0) ++start;
  ASSERT_GE(start, size_t{32768});
  ASSERT_GE(data.size(), start + kFrames * kAudio);
  size_t frames = kFrames;
  EXPECT_EQ(data.size() - start - kFrames * kAudio, 16384u - 16256u) << "silence after the film's sound";
  for (size_t n = 0; n < frames; ++n) {
    Bytes expected;
    for (uint32_t i = 0; i < kAudio; i += 2) {
      expected.push_back(spec.audio[n][i + 1]);  // little-endian in the WAV
      expected.push_back(spec.audio[n][i]);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin() + start + n * kAudio)) << "frame " << n;
  }
}

// A 45-frame ADPCM film: 1,101 sample pairs a frame, 49,545 in all, at
// 16,537.5 Hz. Played to its end, the board plays all of them, after the
// FIFO's silence and the silent first interrupt, and the run ends once they
// have left the FIFO. ESC ends it at once, in the film (after the frame
// being shown) and in the wait at the end.
TEST_F(PlaybackRun, FilmPlayedToItsEndIsHeardToItsLastSample) {
  constexpr int kFrames = 45;
  constexpr size_t kFrameBytes = 4404;
  constexpr size_t kLead = 32768 + kFrameBytes;
  FilmSpec spec = SilentFilm(kFrames);
  spec.audioFormat = 4;
  spec.audioBytes = 520;
  Bytes expected;
  film::AdpcmDecoder decoder;
  for (int n = 0; n < kFrames; ++n) {
    Bytes codes(520);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>((i * 7 + n * 13) ^ (i >> 2));
    spec.audio.push_back(codes);
    Bytes decoded(kFrameBytes);
    ASSERT_EQ(decoder.DecodeBytes(decoded.data(), decoded.size(), codes.data(), codes.size()), kFrameBytes);
    for (size_t i = 0; i < decoded.size(); i += 2) {  // little-endian in the WAV
      expected.push_back(decoded[i + 1]);
      expected.push_back(decoded[i]);
    }
  }
  ASSERT_EQ(expected.size(), size_t{49545} * 4);
  std::string film = WriteFilm("END.VDT", BuildSiv(spec));
  // Sample pairs played by `ms` after the start of play.
  auto pairsBy = [](double ms) { return static_cast<size_t>(ms * 16.5375); };

  struct Case {
    const char* what;
    std::string keys;
    int lastFrameSeen;
    size_t fewestPairs, mostPairs;  // in the WAV
  } cases[] = {
      {"to the end", "", kFrames - 1, kLead / 4 + 49545, kLead / 4 + 49545 + 1101},
      {"ESC in the film", "1000ms:ESC", 11, pairsBy(1000), pairsBy(1000 + 67)},
      {"ESC while the end is heard", "3400ms:ESC", kFrames - 1, pairsBy(3400), pairsBy(3400) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilmRun run = Play(film, {"/K"}, c.keys, {{"KINEMA_AUDIO", "wav:" + (dir / "end.wav")}});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(FramesShown(run), Range(0, c.lastFrameSeen));
    Bytes data = WavData(run.wav);
    ASSERT_EQ(data.size() % 4, 0u);
    EXPECT_GE(data.size() / 4, c.fewestPairs);
    EXPECT_LE(data.size() / 4, c.mostPairs);
    ASSERT_GT(data.size(), kLead);
    size_t heard = std::min(data.size() - kLead, expected.size());
    EXPECT_EQ(Bytes(data.begin(), data.begin() + kLead), Bytes(kLead, 0));
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + heard, data.begin() + kLead));
  }
}

// A film cut short inside frame 7 of 12 ends after frame 6, its last whole
// frame, as a whole film ends: every whole frame seen and heard, nothing of the
// frames after it, and one line on standard error that says where it ended.
TEST_F(PlaybackRun, FilmCutShortEndsAtItsLastWholeFrame) {
  constexpr int kFrames = 12, kWhole = 7;
  struct Case {
    const char* what;
    const char* extension;
    uint32_t audioFormat;
    uint32_t audioBytes;
    size_t bytesPerInterrupt;  // one frame's sound as the FIFO takes it
    bool cutInSound;           // cut inside frame 7's sound, else inside its picture
  } cases[] = {
      {"VDT silent", ".VDT", 4, 0, 0, false},
      {"VDT ADPCM", ".VDT", 4, 520, 4404, true},
      {"V16 PCM 44.1 kHz", ".V16", 513, 5880, 5880, false},
      {"SVX PCM 33 kHz", ".SVX", 512, 4400, 4400, true},
      {"SVD ADPCM", ".SVD", 4, 520, 4404, false},
      {"VPK ADPCM", ".VPK", 4, 520, 4404, true},
      {"VPK PCM 44.1 kHz", ".VPK", 513, 5880, 5880, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string extension = c.extension;
    const bool vpk = extension == ".VPK";
    FilmSpec spec = SilentFilm(kFrames);
    spec.audioFormat = c.audioFormat;
    spec.audioBytes = c.audioBytes;
    Bytes expected;  // the sound of the whole frames as the WAV holds it
    film::AdpcmDecoder decoder;
    for (int n = 0; n < kFrames; ++n) {
      Bytes sound;
      for (uint32_t i = 0; i < c.audioBytes; i += 2) {
        PutBigEndian16(sound, static_cast<uint16_t>(0x0101 * (n + 1) + (i / 2) % 64));
      }
      spec.audio.push_back(sound);
      Bytes played = sound;
      if (c.audioFormat == 4 && !sound.empty()) {
        played.assign(c.bytesPerInterrupt, 0);
        ASSERT_EQ(decoder.DecodeBytes(played.data(), played.size(), sound.data(), sound.size()), played.size());
      }
      for (size_t i = 0; n < kWhole && i + 1 < played.size(); i += 2) {  // little-endian in the WAV
        expected.push_back(played[i + 1]);
        expected.push_back(played[i]);
      }
    }
    if (vpk) {
      for (Bytes& frame : spec.frames) frame = LiteralVpkStream(frame);
    }
    Bytes whole = vpk ? BuildVpk(spec) : extension == ".VDT" || extension == ".V16" ? BuildSiv(spec) : BuildSjv(spec);
    size_t cut = whole.size();
    for (int n = kFrames - 1; n >= kWhole; --n) cut -= spec.frames[static_cast<size_t>(n)].size() + c.audioBytes;
    cut += c.cutInSound ? spec.frames[kWhole].size() + c.audioBytes / 2 : spec.frames[kWhole].size() / 2;
    std::string film = WriteFilm("CUT" + extension, Cut(whole, cut));
    const std::string said = "CUT" + extension + " ends at frame 7 of 12: the file is shorter than its header says\n";

    std::vector<std::string> args = {"/K"};
    if (c.audioBytes == 0) args.push_back("/P0");
    FilmRun run = Play(film, args, "", {{"KINEMA_AUDIO", "wav:" + (dir / "cut.wav")}});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(FramesShown(run), Range(0, kWhole - 1));
    ASSERT_FALSE(run.captures.empty());
    EXPECT_EQ(FrameAt(run.captures.back(), 260, 144), kWhole - 1) << "the last whole frame stays";
    EXPECT_NE(run.result.err.find(said), std::string::npos) << run.result.err;
    EXPECT_EQ(run.result.err.find(said), run.result.err.rfind(said)) << "said once";
    RunResult info = RunTool({"info", film});
    EXPECT_NE(info.out.find("playback " + said.substr(said.find("ends at"))), std::string::npos) << info.out;

    // One key poll a frame shown, and for a film with sound the wait at its
    // end, where the keys are polled while its sound plays out.
    std::vector<std::string> lines = TraceLines(run.trace);
    int polls = 0;
    for (const std::string& line : lines) polls += line.rfind("int18 01", 0) == 0;
    if (c.audioBytes == 0) {
      EXPECT_EQ(polls, kWhole);
      EXPECT_TRUE(WavData(run.wav).empty());
      continue;
    }
    EXPECT_GE(polls, kWhole);

    // The WAV: the FIFO's silence and the silent first interrupt, then the
    // sound of every whole frame, then less than a FIFO's length of silence.
    Bytes data = WavData(run.wav);
    const size_t lead = 32768 + c.bytesPerInterrupt;
    ASSERT_GE(data.size(), lead + expected.size());
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<long>(lead)), Bytes(lead, 0));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin() + static_cast<long>(lead)));
    const size_t after = data.size() - lead - expected.size();
    EXPECT_LT(after, size_t{16384});
    EXPECT_EQ(Bytes(data.end() - static_cast<long>(after), data.end()), Bytes(after, 0)) << "nothing after frame 6";
  }
}

// Where nothing leaves the FIFO (/F past a cut film's whole frames) the WAV
// is empty at the film's own rate; a VPK film whose size table lists fewer
// frames than its header counts ends after them and says so once.
TEST_F(PlaybackRun, AnEmptyWavHasTheFilmsRateAndAShortSizeTableIsSaid) {
  const struct {
    const char* name;
    uint32_t audioFormat, audioBytes, rate;
  } rates[] = {{"CUT.VDT", 4, 520, 16538}, {"CUT.SVX", 512, 4400, 33075}, {"CUT.V16", 513, 5880, 44100}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r.name);
    FilmSpec spec = SilentFilm(12);
    spec.audioFormat = r.audioFormat;
    spec.audioBytes = r.audioBytes;
    const Bytes whole = std::string(r.name).ends_with(".SVX") ? BuildSjv(spec) : BuildSiv(spec);
    const std::string film = WriteFilm(r.name, Cut(whole, whole.size() - 5 * (30720 + r.audioBytes) - 10));
    FilmRun run = Play(film, {"/K", "/F9"}, "", {{"KINEMA_AUDIO", "wav:" + (dir / "empty.wav")}});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    ASSERT_GE(run.wav.size(), 44u);
    EXPECT_TRUE(WavData(run.wav).empty());
    EXPECT_EQ(run.wav[24] | run.wav[25] << 8 | run.wav[26] << 16 | uint32_t{run.wav[27]} << 24, r.rate);
  }

  FilmSpec spec = SilentFilm(6);
  for (Bytes& frame : spec.frames) frame = LiteralVpkStream(frame);
  std::vector<uint16_t> table;
  for (int n = 0; n < 4; ++n) table.push_back(static_cast<uint16_t>(spec.frames[static_cast<size_t>(n)].size()));
  FilmRun run = Play(WriteFilm("SHORT.VPK", BuildVpk(spec, table)), {"/P0", "/K"}, "");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(FramesShown(run), Range(0, 3));
  const std::string said = "SHORT.VPK ends at frame 4 of 6: its size table lists fewer frames than its header counts\n";
  EXPECT_NE(run.result.err.find(said), std::string::npos) << run.result.err;
  EXPECT_EQ(run.result.err.find(said), run.result.err.rfind(said)) << "said once";
}

// Repeat and A-B repeat stay within the whole frames of a film cut short.
TEST_F(PlaybackRun, FilmCutShortRepeatsWithinItsWholeFrames) {
  Bytes whole = BuildSiv(SilentFilm(12));
  std::string film = WriteFilm("CUTR.VDT", Cut(whole, whole.size() - 4 * 30720 - 100));
  FilmRun repeated = Play(film, {"/P0", "/K", "/R"}, KeyAfterFrame(16, "ESC"));
  EXPECT_EQ(repeated.result.exitCode, 0) << repeated.result.err;
  EXPECT_EQ(FramesShown(repeated), Concat({Range(0, 6), Range(0, 6), Range(0, 1)}));

  // B beyond the whole frames: the pass ends at frame 6 and starts again at A.
  FilmRun ab = Play(film, {"/P0", "/K", "/R", "/SA4", "/SB9"}, KeyAfterFrame(8, "ESC"));
  EXPECT_EQ(FramesShown(ab), Concat({Range(4, 6), Range(4, 6), Range(4, 5)}));
  FilmRun abWithin = Play(film, {"/P0", "/K", "/SA2", "/SB4"}, KeyAfterFrame(7, "ESC"));
  EXPECT_EQ(FramesShown(abWithin), Concat({Range(2, 4), Range(2, 4), {2}}));

  // The VPK film's pictures decode exactly up to its last whole frame.
  FilmSpec spec = BandVpkSpec(20);
  Bytes vpk = BuildVpk(spec);
  size_t cut = vpk.size();
  for (int n = 19; n >= 10; --n) cut -= spec.frames[static_cast<size_t>(n)].size();
  FilmRun vpkRun = Play(WriteFilm("CUTR.VPK", Cut(vpk, cut + 3)), {"/P0", "/K", "/R"}, KeyAfterFrame(13, "ESC"));
  EXPECT_EQ(VpkFramesShown(vpkRun), Concat({Range(0, 9), Range(0, 2)}));
}

TEST_F(PlaybackRun, PauseStopsTheFifoAndRewindToTheStartRestartsTheAdpcmDecoder) {
  constexpr int kFrames = 10;
  FilmSpec spec = SilentFilm(kFrames);
  spec.audioFormat = 4;
  spec.audioBytes = 520;  // 4,404 bytes a frame for the FIFO, 66.6 ms at 16,537.5 Hz
  for (int n = 0; n < kFrames; ++n) spec.audio.push_back(Bytes(520, 0x71));
  std::string film = WriteFilm("L.VDT", BuildSiv(spec));
  // Frame k is shown at about 250 + 66.6 k ms. Rewind after frame 3; pause
  // after frame 1 of the second round, ended by RETURN (which does not quit).
  auto after = [](int k, const char* key) { return std::to_string(250 + 666 * k / 10 - 33) + "ms:" + key; };
  std::string keys = after(3, "LEFT") + " " + after(5, "SPACE") + " 1500ms:RETURN";
  FilmRun run = Play(film, {"/K"}, keys, {{"KINEMA_AUDIO", "wav:" + (dir / "l.wav")}});
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(FramesShown(run), Concat({Range(0, 3), Range(0, kFrames - 1)}));

  std::vector<std::string> lines = TraceLines(run.trace);
  int pauses = 0;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    unsigned in = 0, out = 0;
    if (std::sscanf(lines[i - 1].c_str(), "in A468 %x", &in) != 1) continue;
    if (std::sscanf(lines[i].c_str(), "out A468 %x", &out) != 1) continue;
    if (out == (in & 0x7F) && in != out) {
      ++pauses;
      // The FIFO stays stopped until the key; then it runs again.
      size_t j = i + 1;
      while (j < lines.size() && lines[j].rfind("int18 00", 0) != 0) {
        EXPECT_EQ(lines[j].rfind("irq ", 0) == 0 && lines[j] != "irq 08", false) << lines[j];
        ++j;
      }
      ASSERT_LT(j + 3, lines.size());
      EXPECT_EQ(lines[j + 1], "poke 0000:0528 00") << "keys typed ahead are dropped";
      unsigned resumed = 0, written = 0;
      ASSERT_EQ(std::sscanf(lines[j + 2].c_str(), "in A468 %x", &resumed), 1) << lines[j + 2];
      ASSERT_EQ(std::sscanf(lines[j + 3].c_str(), "out A468 %x", &written), 1) << lines[j + 3];
      EXPECT_EQ(written, resumed | 0x80);
    }
  }
  EXPECT_EQ(pauses, 1);

  // Frame 0's sound after the rewind decodes as on the first round.
  constexpr size_t kFrameBytes = 4404;
  Bytes data = WavData(run.wav);
  size_t start = 0;
  while (start < data.size() && data[start] == 0) ++start;
  ASSERT_GE(data.size(), start + 6 * kFrameBytes);
  auto frame = [&](int k) { return Bytes(data.begin() + start + k * kFrameBytes, data.begin() + start + (k + 1) * kFrameBytes); };
  EXPECT_NE(frame(1), frame(0)) << "the decoder carries its state from frame to frame";
  EXPECT_EQ(frame(4), frame(0)) << "and starts afresh at the rewind to frame 0";
  EXPECT_EQ(frame(5), frame(1));
}

// ---- drawing -------------------------------------------------------------------

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "(" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom << ")";
}

// The smallest box around every pixel that is not black.
Box PictureBox(const machine::ScreenImage& image) {
  Box box{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (ScreenPixelAt(image, x, y) == 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// Which source pixel the line writer of `zoom` puts at output pixel `o`.
int SourceColumn(int zoom, bool aspect, int o) {
  static const int kAspect1[5] = {0, 1, 2, 3, 3};
  static const int kAspect2[10] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 3};
  static const int kPlain3[6] = {0, 0, 1, 0, 1, 1};
  static const int kAspect3[15] = {0, 0, 1, 0, 1, 1, 2, 2, 3, 2, 3, 3, 3, 3, 3};
  if (!aspect) {
    if (zoom == 1) return o;
    if (zoom == 2) return o / 2;
    return 2 * (o / 6) + kPlain3[o % 6];
  }
  if (zoom == 1) return 4 * (o / 5) + kAspect1[o % 5];
  if (zoom == 2) return 4 * (o / 10) + kAspect2[o % 10];
  return 4 * (o / 15) + kAspect3[o % 15];
}

// Screen line y shows picture line `line` widened by the writer of `zoom`
// from x = left on (the blue gradient of a numbered frame is x + y).
void ExpectPictureLine(const machine::ScreenImage& image, int left, int y, int line, int zoom, bool aspect) {
  int width = (aspect ? 160 : 128) * zoom;
  for (int o = 0; o < width; ++o) {
    uint16_t pixel = ScreenPixelAt(image, left + o, y);
    ASSERT_EQ(pixel & 31, (SourceColumn(zoom, aspect, o) + line) & 31) << "x " << left + o << " y " << y;
  }
}

struct ZoomCase {
  const char* what;
  std::vector<std::string> options;
  bool aspect;
  bool lineSkip;
};

TEST_F(PlaybackRun, ZoomStepsPlaceAndWidenThePicture) {
  std::string film = WriteFilm("M.VDT", BuildSiv(SilentFilm(40)));
  std::string keys = KeyAfterFrame(3, "UP") + " " + KeyAfterFrame(6, "UP") + " " + KeyAfterFrame(9, "UP") + " " +
                     KeyAfterFrame(12, "DOWN") + " " + KeyAfterFrame(15, "DOWN") + " " + KeyAfterFrame(18, "DOWN") +
                     " " + KeyAfterFrame(21, "ESC");
  for (const ZoomCase& c : {ZoomCase{"plain", {}, false, false}, ZoomCase{"aspect, line skip", {"/A", "/L"}, true, true}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options = {"/P0", "/K"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    FilmRun run = Play(film, options, keys);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    int width = c.aspect ? 160 : 128;
    std::vector<Box> boxes;
    int blackScreens = 0;
    for (const machine::ScreenImage& image : run.captures) {
      Box box = PictureBox(image);
      if (box.right < 0) {
        if (!boxes.empty()) ++blackScreens;
        continue;
      }
      if (boxes.empty() || !(boxes.back() == box)) boxes.push_back(box);
      int zoom = (box.right - box.left + 1) / width;
      ASSERT_GE(zoom, 1);
      // Every written line holds the picture line it should; with line
      // skipping the lines between are black.
      for (int s = 0; s < 120; s += 17) {
        int y = box.top + s * zoom;
        ExpectPictureLine(image, box.left, y, s, zoom, c.aspect);
        for (int extra = 1; extra < zoom; ++extra) {
          if (c.lineSkip) {
            EXPECT_EQ(ScreenPixelAt(image, box.left + 1, y + extra), 0) << y + extra;
          } else {
            ExpectPictureLine(image, box.left, y + extra, s, zoom, c.aspect);
          }
        }
      }
    }
    // With line skipping the last screen line of an enlarged picture is one
    // of those left out.
    std::vector<Box> expected = c.aspect ? std::vector<Box>{{240, 140, 399, 259}, {160, 80, 479, 318}, {80, 20, 559, 377}}
                                         : std::vector<Box>{{256, 140, 383, 259}, {192, 80, 447, 319}, {128, 20, 511, 379}};
    // In, in, no step at 3; out, out, no step at 1.
    EXPECT_EQ(boxes, (std::vector<Box>{expected[0], expected[1], expected[2], expected[1], expected[0]}));
    EXPECT_EQ(blackScreens, 4) << "one clear for each zoom step taken";
  }
}

TEST_F(PlaybackRun, PicturesOfAnyHeightAreDrawnWholeAtEveryZoomOnEveryAccelerator) {
  // 100 lines: not a multiple of the 16-line (boards: 8-line) band of SVD
  // films, and 16 and 8 are not multiples of 3.
  FilmSpec spec;
  spec.frameInterval = 4;
  spec.height = 100;
  for (int n = 0; n < 20; ++n) spec.frames.push_back(NumberedPicture(128, 100, n + kNumberBase));
  std::string film = WriteFilm("P.SVD", BuildSjv(spec));
  std::string keys = KeyAfterFrame(3, "UP") + " " + KeyAfterFrame(6, "UP") + " " + KeyAfterFrame(9, "ESC");
  for (const char* accel : {"builtin", "echo"}) {
    SCOPED_TRACE(accel);
    FilmRun run = Play(film, {"/P0", "/K"}, keys, {{"KINEMA_MACHINE", std::string("accel=") + accel}});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    std::vector<Box> boxes;
    for (const machine::ScreenImage& image : run.captures) {
      Box box = PictureBox(image);
      if (box.right < 0) continue;
      if (boxes.empty() || !(boxes.back() == box)) boxes.push_back(box);
      int zoom = (box.right - box.left + 1) / 128;
      for (int y = box.top; y <= box.bottom; ++y) ExpectPictureLine(image, box.left, y, (y - box.top) / zoom, zoom, false);
    }
    EXPECT_EQ(boxes, (std::vector<Box>{{256, 150, 383, 249}, {192, 100, 447, 299}, {128, 50, 511, 349}}));
  }
}

TEST_F(PlaybackRun, GridOfCopiesWithAndWithoutBitBlt) {
  std::string film = WriteFilm("N.VDT", BuildSiv(SilentFilm(30)));
  // One key a frame: the eight outer cells on (KP8 also skips a frame).
  std::string keys;
  int k = 1;
  for (const char* key : {"KP7", "KP8", "KP9", "KP4", "KP6", "KP1", "KP2", "KP3"}) keys += KeyAfterFrame(k++, key) + " ";
  keys += KeyAfterFrame(14, "ESC");

  struct GridCase {
    const char* what;
    std::vector<std::string> options;
    int columns[3];
    int rows[3];
    int startLeft, startTop;
    bool widened;
  } cases[] = {
      {"BitBlt copies", {}, {0, 256, 512}, {0, 140, 280}, 256, 140, false},
      {"drawn without BitBlt", {"/B-"}, {0, 256, 384}, {0, 120, 240}, 256, 120, false},
      {"drawn without BitBlt, widened", {"/B-", "/A"}, {0, 240, 360}, {0, 120, 240}, 240, 120, true},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options = {"/P0", "/K"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    FilmRun run = Play(film, options, keys);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    ASSERT_FALSE(run.captures.empty());
    std::vector<int> centreOnly = FramesShown(run, c.startLeft, c.startTop, c.widened);
    const int dx = c.widened ? 5 : 4;
    ASSERT_FALSE(centreOnly.empty());
    EXPECT_EQ(centreOnly.front(), 0) << "the centre cell alone at first";
    const machine::ScreenImage& last = run.captures.back();
    std::optional<int> centre = FrameAt(last, c.columns[1] + dx, c.rows[1] + 4);
    ASSERT_TRUE(centre.has_value());
    EXPECT_EQ(*centre, 14) << "one frame skipped; the one after which ESC is taken never reaches a capture";
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(FrameAt(last, c.columns[column] + dx, c.rows[row] + 4), centre) << row << " " << column;
      }
    }
  }
  // Widened, the third column covers the right part of the second.
  FilmRun run = Play(film, {"/P0", "/K", "/B-", "/A"}, keys);
  ASSERT_FALSE(run.captures.empty());
  const machine::ScreenImage& last = run.captures.back();
  ExpectPictureLine(last, 360, 120 + 7, 7, 1, true);
  EXPECT_EQ(ScreenPixelAt(last, 359, 127) & 31, (SourceColumn(1, true, 119) + 7) & 31);
}

TEST_F(PlaybackRun, SameFilmKeysAndSettingsGiveTheSameRun) {
  FilmSpec spec = SilentFilm(6);
  spec.audioBytes = 260;
  for (int n = 0; n < 6; ++n) spec.audio.push_back(Bytes(260, static_cast<uint8_t>(0x17 * (n + 1))));
  std::string film = WriteFilm("O.VDT", BuildSiv(spec));
  std::string keys = "10ms:KP8 20ms:RETURN 400ms:KP7 600ms:UP";
  FilmRun first = Play(film, {}, keys, {{"KINEMA_AUDIO", "wav:" + (dir / "o1.wav")}});
  FilmRun second = Play(film, {}, keys, {{"KINEMA_AUDIO", "wav:" + (dir / "o2.wav")}});
  EXPECT_EQ(first.result.exitCode, 0) << first.result.err;
  EXPECT_EQ(first.result.out, second.result.out);
  EXPECT_EQ(first.trace, second.trace);
  EXPECT_EQ(first.wav, second.wav);
  EXPECT_FALSE(first.captures.empty());
  EXPECT_TRUE(first.captures == second.captures);
}

TEST_F(PlaybackRun, CaptureDirectoryHoldsTheScreensOfThisRunOnly) {
  std::string film = WriteFilm("Q.VDT", BuildSiv(SilentFilm(2)));
  std::string captures = dir / "new/captures";
  std::filesystem::create_directories(captures);
  WriteText(captures + "/screen-000099.png", "an earlier run");
  WriteText(captures + "/notes.txt", "mine");
  RunResult result = RunPlayer({"/P0", "/K", film}, {{"KINEMA_CAPTURE", captures}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(captures + "/screen-000099.png"));
  EXPECT_TRUE(std::filesystem::exists(captures + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(captures + "/screen-000001.png"));
  RunResult fresh = RunPlayer({"/P0", "/K", film}, {{"KINEMA_CAPTURE", dir / "made/here"}});
  EXPECT_TRUE(std::filesystem::exists(dir / "made/here/screen-000001.png")) << fresh.err;
}

}  // namespace
}  // namespace kinema::testing
