// The entry sequence reaches the hardware in its fixed order: accelerator,
// sound board, sound set-up, the display mode twice, the clear, playback,
// the restore and the sound shutdown; a film that cannot be played is refused
// before any of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/films.h"
#include "support/in_process.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema {
namespace {

// The position of `needle` in `trace` at or after `from`, or npos.
size_t Find(const std::string& trace, const std::string& needle, size_t from) { return trace.find(needle, from); }

TEST(EntryHardwareOrder, EachStepComesAfterTheOneBefore) {
  testing::TempDir dir;
  testing::FilmSpec spec;
  spec.frames.push_back(testing::NumberedPicture(128, 120, 0));
  testing::WriteFile(dir / "FILM.VDT", testing::BuildSiv(spec));
  testing::InProcessOptions options;
  options.trace = true;
  options.keys = {{1'000'000'000, 0x00}};
  testing::InProcessRun run = testing::RunInProcess({"/K", dir / "FILM.VDT"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.haltReason;

  // A distinctive first access of each step, in the order they must come.
  const char* const steps[] = {
      "out 0FAA 00\nin 0FAB 5B\n",  // DetectAccelerator: the built-in ID
      "in A460 ",                   // DetectSoundBoard
      "out 0188 0E\n",              // SetUpSound: FindBoardInterrupt selects OPNA register 0x0E
      "out 0068 0E\n",              // SetDisplayMode, first call
      "out 0068 0E\n",              // SetDisplayMode, second call
      "out 0CAE 31\n",              // ClearScreen waits for the BitBlt engine
      "out 0FAA 03\nout 0FAB 00\n", // RestoreDisplay hands the display back
      "out A468 00\n",              // ShutDownSound stops the FIFO
  };
  size_t at = 0;
  for (const char* step : steps) {
    size_t found = Find(run.trace, step, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << step;
    at = found + 1;
  }
}

// Films the player cannot show: pictures that fit one screen mode, or fit
// only without aspect correction, and films whose frames bring more sound
// than the player's buffers hold. Such a film is refused with the message and
// 255 before any hardware is touched (the trace is empty); /I still reports
// its header. Where the picture fits, the film plays (a start zoom that does
// not fit is lowered).
TEST(EntryHardwareOrder, FilmsThePlayerCannotShowAreRefusedBeforeAnyHardwareIsTouched) {
  testing::TempDir dir;
  auto film = [&](const char* name, uint16_t width, uint16_t height, uint32_t audioFormat, uint32_t audioBytes,
                  uint32_t interval) {
    testing::FilmSpec spec;
    spec.width = width;
    spec.height = height;
    spec.audioFormat = audioFormat;
    spec.audioBytes = audioBytes;
    spec.frameInterval = interval;
    const bool siv = std::string(name).find(".SV") == std::string::npos;
    spec.frames.push_back(testing::NumberedPicture(siv ? 128 : width, siv ? 120 : height, 0));
    testing::WriteFile(dir / name, siv ? testing::BuildSiv(spec) : testing::BuildSjv(spec));
    return dir / name;
  };
  const std::string tall = film("TALL.SVD", 64, 440, 4, 0, 4);    // 440 lines: only the 480-line mode
  const std::string wide = film("WIDE.SVX", 520, 60, 4, 0, 4);    // 650 pixels once widened by /A
  const std::string adpcm = film("ADPCM.VDT", 128, 120, 4, 1950, 15);   // decodes past the staging buffer
  const std::string pcm = film("PCM.SVX", 128, 120, 513, 17640, 6);     // 44.1 kHz at 10 frames a second
  enum Outcome { kRefused, kPlays, kReported };
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    const char* report;  // the first line of the header report, for /I
  };
  const Case cases[] = {
      {{tall}, kRefused, ""},
      {{"/M0", "/X4", tall}, kRefused, ""},
      {{"/M1", tall}, kPlays, ""},
      {{"/M1", "/X9", tall}, kPlays, ""},
      {{"/A", wide}, kRefused, ""},
      {{"/M1", "/A", wide}, kRefused, ""},
      {{wide}, kPlays, ""},
      {{"/M1", "/X4", wide}, kPlays, ""},
      {{adpcm}, kRefused, ""},
      {{"/M1", "/P0", adpcm}, kRefused, ""},
      {{"/I", adpcm}, kReported, "Type    :   VDT, ADPCM\nRate    : 4fps, 15600Hz\n"},
      {{pcm}, kRefused, ""},
      {{pcm, "/I"}, kReported, "Type    :   SVX, Liner PCM\nRate    : 10fps, 44100Hz\n"},
  };
  const std::string refusal = testing::Sjis("この形式には対応していません.\n");
  for (const Case& c : cases) {
    std::string described;
    for (const std::string& arg : c.args) described += arg + " ";
    SCOPED_TRACE(described);
    testing::InProcessOptions options;
    options.trace = true;
    std::vector<std::string> args = {"/K"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::InProcessRun run = testing::RunInProcess(args, options);
    ASSERT_FALSE(run.halted) << run.haltReason;
    switch (c.outcome) {
      case kRefused:
        EXPECT_EQ(run.exitCode, 255);
        ASSERT_GE(run.console.size(), refusal.size());
        EXPECT_EQ(run.console.substr(run.console.size() - refusal.size()), refusal);
        EXPECT_EQ(run.trace, "");
        break;
      case kPlays:
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.console.find(refusal), std::string::npos);
        EXPECT_NE(run.trace.find("out 0068 0E\n"), std::string::npos) << "the display was set up";
        break;
      case kReported:
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.console.find("Information of "), std::string::npos) << run.console;
        EXPECT_NE(run.console.find(c.report), std::string::npos) << run.console;
        EXPECT_EQ(run.console.find(refusal), std::string::npos);
        EXPECT_EQ(run.trace, "");
        break;
    }
  }
}

}  // namespace
}  // namespace kinema
