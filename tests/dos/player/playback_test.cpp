// The playback loop on the emulated machine, in this process: its results,
// its pacing on the virtual clock, the FIFO's start in each pass, and the
// films it refuses. Pictures are tested through build/kinema
// (runs/playback_run_test.cpp).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dos/options/options.h"
#include "dos/app/program_state.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "dos/movie/movie_header.h"
#include "dos/system/tick_timer.h"
#include "dos/player/playback.h"
#include "dos/sound/audio_frames.h"
#include "dos/sound/pcm_output.h"
#include "support/films.h"
#include "support/port_script.h"
#include "support/run.h"
#include "support/test_host.h"

namespace kinema {
namespace {

using testing::TraceLines;

using testing::Bytes;
using testing::FilmSpec;

class ConsoleHost : public testing::TestHost {
 public:
  // The bytes come with a count and need not end in a zero, so the count decides how much is
  // appended.
  void ConsoleOut(const char* bytes, size_t count) override { text.append(bytes, count); }
  std::string text;
};

// Ticks counted before each key poll (one poll follows each frame shown).
std::vector<int> TicksBeforeEachPoll(const std::string& trace) {
  // Each entry is the number of timer interrupts since the previous poll. Ticks after the last
  // poll are dropped, so the wait that ends a film does not appear in the result.
  std::vector<int> counts;
  int ticks = 0;
  for (const std::string& line : TraceLines(trace)) {
    if (line == "irq 08") ++ticks;
    if (line.rfind("int18 01", 0) == 0) {
      counts.push_back(ticks);
      ticks = 0;
    }
  }
  return counts;
}

class PlayLoop : public ::testing::Test {
 protected:
  void SetUp() override { StartAfresh(); }
  // The program's records as a silent play on the built-in accelerator starts them.
  static void StartAfresh() {
    ResetProgramState();
    display.portMap.kind = BuiltInAccel;
    display.portMap.windowSegment = 0xB000;
    display.linesPerBand = 24;
    playerOptions.skipPoster = 255;
    playerOptions.pcmEnabled = 0;
    SetPerFilmOptions(playerOptions);
  }
  void TearDown() override { ResetProgramState(); }

  // Writes a SiV film and fills movieHeader as the header reader does.
  std::string Film(const FilmSpec& spec) {
    // Each call writes the same file name again, so a film made earlier in the test is replaced.
    // Width and height are not set here and keep whatever the header record already holds.
    std::string path = dir / "FILM.VDT";
    testing::WriteFile(path, testing::BuildSiv(spec));
    uint32_t comment = static_cast<uint32_t>(spec.comment.size());
    movieHeader.fileKind = kVdt;
    // 128 x 120 pixels at two bytes each.
    movieHeader.videoBytes = 30720;
    movieHeader.audioBytes = spec.audioBytes;
    movieHeader.frameInterval = spec.frameInterval;
    movieHeader.audioFormat = spec.audioFormat;
    // A spec may claim more frames than it holds pictures, which gives a long film without a large
    // file.
    movieHeader.frameCount = spec.frameCount ? *spec.frameCount : static_cast<uint32_t>(spec.frames.size());
    movieHeader.posterOffset = 8 + comment;
    // The poster's picture and one block of sound come before the first frame. With an empty
    // comment and no sound the poster is at 8 and the first frame at 32 + 30,720 = 30,752.
    movieHeader.firstFrameOffset = 32 + comment + 30720 + spec.audioBytes;
    return path;
  }
  static FilmSpec Frames(int count, uint32_t interval = 4) {
    FilmSpec spec;
    spec.frameInterval = interval;
    for (int n = 0; n < count; ++n) spec.frames.push_back(testing::NumberedPicture(128, 120, n));
    return spec;
  }

  testing::TempDir dir;
  // The host stands before the machine because members are built in order and the machine's
  // initialiser takes it; it is also destroyed after the machine.
  ConsoleHost host;
  machine::Machine pc{machine::MachineConfig{}, host};
  machine::ScopedMachine attach{pc};
  std::string trace;
  KeyMap keys;
};

TEST_F(PlayLoop, SilentFilmShowsAFrameEverySixtySixTicksAndStopsTheTickAtTheEnd) {
  std::string film = Film(Frames(3));
  pc.trace().ToString(&trace);
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 0);
  // Three frames, and the last one's interval before the end.
  EXPECT_EQ(TicksBeforeEachPoll(trace), (std::vector<int>{66, 66, 66}));
  std::vector<std::string> lines = TraceLines(trace);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{"cli", "in 0002 7C", "out 0002 7D", "setvec 08", "sti"}));
  // Three waits end in a poll and a fourth follows the last frame, so the clock shows 4 x 66 = 264
  // ticks, about 263.9 ms. The tolerance is roughly one tick.
  EXPECT_NEAR(static_cast<double>(pc.now()), 4 * 66 * 999'756.0, 1e6);
}

TEST_F(PlayLoop, TickRateForEveryFrameInterval) {
  struct Case {
    uint32_t interval;
    int ticks;
  } cases[] = {{0, 16}, {1, 16}, {2, 33}, {4, 66}, {7, 125}, {60, 1000}, {61, 1016}, {120, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    machine::Machine machine{machine::MachineConfig{}, host};
    machine::ScopedMachine attachThis(machine);
    std::string text;
    machine.trace().ToString(&text);
    std::string film = Film(Frames(1, c.interval));
    EXPECT_EQ(PlayMovie(film.c_str(), keys), 0);
    // A frame up to a second looks at the keys once, after it is shown; a
    // longer one also every 10 ticks of its wait (and of the last frame's
    // interval after it).
    const std::vector<int> polls = TicksBeforeEachPoll(text);
    size_t taken = 0;
    int ticks = 0;
    while (taken < polls.size() && ticks < c.ticks) ticks += polls[taken++];
    EXPECT_EQ(ticks, c.ticks);
    if (c.ticks <= 1000) {
      EXPECT_EQ(polls.size(), 1u);
    } else {
      EXPECT_EQ(taken, static_cast<size_t>((c.ticks - 1) / 10 + 1));
    }
  }
}

// A frame longer than a second (an interval over 60: up to 65.5 s) looks at
// the keys while it waits: ESC ends the play phase at once, before the frame
// is shown, and another key is acted on once the frame is shown. A frame up to
// a second takes a key only once it is shown, whenever the key came, so its
// accesses stay those of the DOS program: one key poll a frame.
TEST_F(PlayLoop, AFrameLongerThanASecondAnswersEscWhileItWaits) {
  {
    std::string film = Film(Frames(3, 3'932'100));  // 65,535 ticks a frame
    pc.keyboard().ScheduleKey(2'000'000'000, 0x00);  // ESC 2 s into the first frame's wait
    pc.trace().ToString(&trace);
    EXPECT_EQ(PlayMovie(film.c_str(), keys), 255);
    EXPECT_LT(pc.now(), 2'100'000'000u);
    size_t reads = 0;
    for (const std::string& line : TraceLines(trace)) reads += line.rfind("int18 00", 0) == 0;
    EXPECT_EQ(reads, 1u);
  }
  struct Case {
    uint32_t interval;
    uint8_t key;
    uint64_t at;  // ns
    uint16_t result;
    std::vector<int> ticksBeforePolls;  // each frame's one poll
  } cases[] = {
      // ESC during the second frame's wait of 66 ms: taken once that frame is shown.
      {4, 0x00, 100'000'000, 255, {66, 66}},
      // ESC during the wait of a one-second frame: the same.
      {60, 0x00, 1'500'000'000, 255, {1000, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    StartAfresh();
    machine::Machine machine{machine::MachineConfig{}, host};
    machine::ScopedMachine attachThis(machine);
    std::string text;
    machine.trace().ToString(&text);
    std::string film = Film(Frames(3, c.interval));
    machine.keyboard().ScheduleKey(c.at, c.key);
    EXPECT_EQ(PlayMovie(film.c_str(), keys), c.result);
    EXPECT_EQ(TicksBeforeEachPoll(text), c.ticksBeforePolls);
  }
  // Zoom in during a two-second frame's wait: acted on once it is shown.
  StartAfresh();
  machine::Machine machine{machine::MachineConfig{}, host};
  machine::ScopedMachine attachThis(machine);
  std::string film = Film(Frames(2, 120));
  machine.keyboard().ScheduleKey(500'000'000, 0x3A);
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 0);
  EXPECT_EQ(playerOptions.zoom, 2);
}

TEST_F(PlayLoop, FilmWithSoundStartsTheFifoInEachPass) {
  FilmSpec spec = Frames(2);
  spec.audioBytes = 520;
  spec.audioFormat = kAdpcm;
  std::string film = Film(spec);
  playerOptions.pcmEnabled = 1;
  playerOptions.repeatOff = 0;
  ASSERT_EQ(DetectSoundBoard(), 1);
  SetUpSound(1, kAdpcm);
  // Repeat is on, so the film would go round without end; this key is what makes PlayMovie return,
  // and with 255.
  pc.keyboard().ScheduleKey(1'000'000'000, 0x00);  // ESC in the third pass
  pc.trace().ToString(&trace);
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 255);
  std::vector<std::string> lines = TraceLines(trace);
  int starts = 0, flushes = 0, run = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    unsigned in = 0, out = 0;
    // A start is a read of A468 followed directly by a write of the same value with bits 7 and 5
    // set. Other writes to that port are not counted.
    if (std::sscanf(lines[i].c_str(), "in A468 %x", &in) == 1 && std::sscanf(lines[i + 1].c_str(), "out A468 %x", &out) == 1 &&
        out == (in | 0xA0)) {
      ++starts;
    }
    // Any other line breaks the run. Testing for exactly 32,768 counts a long run of zero bytes
    // once, however far it goes on.
    run = lines[i] == "out A46C 00" ? run + 1 : 0;
    if (run == 32768) ++flushes;
  }
  EXPECT_GE(starts, 3);
  // Silence is written between one pass and the next but not before the first, so three starts go
  // with two flushes.
  EXPECT_EQ(flushes, starts - 1) << "silence between the passes";
  EXPECT_EQ(frameSound.bytesPerInterrupt, 4404u);
  EXPECT_EQ(trace.find("irq 08"), std::string::npos) << "paced by the FIFO alone";
  ShutDownSound();
}

TEST_F(PlayLoop, FilmWithoutSoundBytesIsPacedByTheTickWithSoundOn) {
  std::string film = Film(Frames(2));
  playerOptions.pcmEnabled = 1;
  ASSERT_EQ(DetectSoundBoard(), 1);
  SetUpSound(1, kAdpcm);
  // Tracing begins after the board is set up, so a write to A468 in the trace could come from
  // playback alone.
  pc.trace().ToString(&trace);
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 0);
  EXPECT_EQ(TicksBeforeEachPoll(trace), (std::vector<int>{66, 66}));
  EXPECT_EQ(trace.find("out A468"), std::string::npos) << "no FIFO to start";
  ShutDownSound();
}

// The three plays share one machine and its clock runs on, so the key times are absolute and rise
// from play to play.
TEST_F(PlayLoop, QuitKeysEndWith255AndTheEndOfTheFilmWith0) {
  std::string film = Film(Frames(5));
  playerOptions.skipPoster = 0;
  pc.keyboard().ScheduleKey(10'000'000, 0x00);
  pc.trace().ToString(&trace);
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 255) << "ESC at the poster";
  EXPECT_EQ(trace.find("setvec 08"), std::string::npos) << "the tick was never started";

  pc.keyboard().ScheduleKey(20'000'000, 0x1C);   // Return: play
  // Play starts at about 20 ms and each frame takes about 66 ms, so the polls fall near 86 and 152
  // ms. A key at 150 ms is found by the second poll, the one after frame 1.
  pc.keyboard().ScheduleKey(150'000'000, 0x1C);  // Return: quit after frame 1
  trace.clear();
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 255);
  EXPECT_EQ(TicksBeforeEachPoll(trace).size(), 2u);
  EXPECT_NE(trace.find("setvec 08"), std::string::npos);

  pc.keyboard().ScheduleKey(200'000'000, 0x34);  // Space: play to the end
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 0);
}

// Frame 32,767 is the last the counter holds: it is shown, and the film ends
// after it.
TEST_F(PlayLoop, LongFilmsEndBeforeTheFrameCounterWouldTurnNegative) {
  FilmSpec spec = Frames(2);
  spec.frameCount = 40000;
  std::string film = Film(spec);
  // From 32,765 the frames 32,765, 32,766 and 32,767 are shown, which makes three. Starting at
  // 32,768 or later shows nothing, although the header's count of 40,000 allows it, and still ends
  // with 0 like a film that is over.
  struct Case {
    uint16_t startFrame;
    size_t framesShown;
  } cases[] = {{32765, 3}, {32766, 2}, {32767, 1}, {32768, 0}, {39999, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startFrame);
    playerOptions.startFrame = c.startFrame;
    trace.clear();
    pc.trace().ToString(&trace);
    EXPECT_EQ(PlayMovie(film.c_str(), keys), 0);
    EXPECT_EQ(TicksBeforeEachPoll(trace).size(), c.framesShown);
  }
}

// The widening for the aspect and a VPK frame's code length are the loop's
// own: the header record keeps what the reader put there.
TEST_F(PlayLoop, PlayingLeavesTheHeaderRecordAsTheReaderFilledIt) {
  FilmSpec spec;
  spec.videoBytes = 40000;  // a VPK film's picture buffer may be larger than its 30,720-byte picture
  for (int n = 0; n < 3; ++n) spec.frames.push_back(testing::LiteralVpkStream(testing::NumberedPicture(128, 120, n)));
  std::string film = dir / "FILM.VPK";
  testing::WriteFile(film, testing::BuildVpk(spec));
  // The real reader fills the record here, not the Film helper, since the test is about what that
  // reader leaves in it.
  ASSERT_EQ(OpenMovie(film.c_str()), 0);
  // The aspect widening must be on, or the width check below would prove nothing.
  playerOptions.aspectOff = 0;
  ASSERT_EQ(movieHeader.videoBytes, 40000u);
  EXPECT_EQ(PlayMovie(film.c_str(), keys), 0);
  EXPECT_EQ(movieHeader.width, 128);
  EXPECT_EQ(movieHeader.videoBytes, 40000u);
}

// A second run in the same process starts from what the program's first
// start had, whatever the first run left behind.
TEST_F(PlayLoop, ResetProgramStateGivesBackTheStartValues) {
  std::string film = Film(Frames(2));
  playerOptions.aspectOff = 0;
  ASSERT_EQ(PlayMovie(film.c_str(), keys), 0);
  ResetProgramState();
  EXPECT_EQ(display.lineStride, 256);
  EXPECT_EQ(display.zoom1Writer, WriteLine1x);
  EXPECT_EQ(display.zoom2Writer, WriteLine2x);
  EXPECT_EQ(display.zoom3Writer, WriteLine3x);
  // SetUp made this 24 and gave the port map another kind, so zero here shows that the reset wrote
  // both fields.
  EXPECT_EQ(display.linesPerBand, 0);
  EXPECT_EQ(display.portMap.kind, 0);
  EXPECT_EQ(tickTimer.savedTimerVector, nullptr);
  EXPECT_EQ(tickTimer.tickCount, 0);
  EXPECT_FALSE(pcmOutput.soundSetUp);
  EXPECT_EQ(pcmOutput.fifoInterruptCount, 0);
}

TEST_F(PlayLoop, FilmsThatCannotBeShownAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    // A lambda without captures converts to a plain function pointer; these can do without
    // captures because movieHeader is a global.
    void (*change)();
    const char* message;
  } cases[] = {
      {"missing file", [] {}, "\x83\x74\x83\x40\x83\x43\x83\x8B"},
      {"VPK picture other than 128 x 120",
       [] {
         movieHeader.fileKind = kVpk;
         movieHeader.width = 160;
       },
       "VPK"},
      {"a frame's sound larger than its buffer", [] { movieHeader.audioBytes = 15001; },
       "\x82\xB1\x82\xCC\x8C\x60\x8E\xAE"},
      {"ADPCM that decodes past the staging buffer",
       [] {
         movieHeader.audioFormat = kAdpcm;
         movieHeader.audioBytes = 1935;
       },
       "\x82\xB1\x82\xCC\x8C\x60\x8E\xAE"},
      {"picture taller than the screen", [] { movieHeader.height = 401; }, "\x82\xB1\x82\xCC\x8C\x60\x8E\xAE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string film = Film(Frames(2));
    // The header stays valid and just the path changes, so the refusal has to come from opening
    // the file.
    if (std::string(c.what) == "missing file") film = dir / "NONE.VDT";
    movieHeader.audioFormat = 513;
    // The change comes after Film and the format above, as both write header fields that a case
    // may need to override.
    c.change();
    host.text.clear();
    EXPECT_EQ(PlayMovie(film.c_str(), keys), 255);
    EXPECT_NE(host.text.find(c.message), std::string::npos) << host.text;
    // Film does not set width or height, so without this a width of 160 would carry over and a
    // later case could be refused for the wrong reason.
    movieHeader = MovieHeader{};
  }
}

}  // namespace
}  // namespace kinema
