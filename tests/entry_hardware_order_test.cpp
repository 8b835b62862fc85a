// The entry sequence reaches the hardware in its fixed order: accelerator,
// sound board, sound set-up, the display mode twice, the clear, playback,
// the restore and the sound shutdown.
#include <gtest/gtest.h>

#include "support/films.h"
#include "support/in_process.h"
#include "support/run.h"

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

}  // namespace
}  // namespace kinema
