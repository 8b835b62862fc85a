// An exception that no command catches reaches the one place in the tools'
// main that tells it: here std::bad_alloc, from an operator new preloaded
// into the tool that refuses large requests as an exhausted address space
// does. Every command says what failed in one line, exits with 1 and leaves
// nothing, also where its output was begun when the exception came.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/films.h"
#include "support/run.h"

namespace kinema {
namespace {

using testing::RunResult;
using testing::TempDir;

struct Case {
  std::vector<std::string> args;  // FILMS for the films' directory
  const char* over;               // the largest request that operator new grants
};

TEST(ToolExceptions, OutOfMemoryIsToldOnceWithExitCode1AndLeavesNothing) {
  TempDir dir;
  testing::FilmSpec spec;
  spec.audioBytes = 520;
  for (int i = 0; i < 3; ++i) spec.frames.push_back(testing::NumberedPicture(128, 120, i));
  testing::WriteFile(dir / "A.VDT", testing::BuildSiv(spec));
  spec.frames.clear();
  for (int i = 0; i < 3; ++i) spec.frames.push_back(testing::LiteralVpkStream(testing::NumberedPicture(128, 120, i)));
  testing::WriteFile(dir / "B.VPK", testing::BuildVpk(spec));
  const std::vector<std::string> before = testing::Listing(dir.path());
  // Each request refused is one the command makes on its way: a picture
  // directory and a video refused their first picture of 512 x 480 once
  // they were begun; the WAV and the films once their files were open.
  const std::vector<Case> cases = {
      {{"info", "--json", dir / "B.VPK"}, "20000"},
      {{"thumbnail", dir / "A.VDT", dir / "t.png"}, "20000"},
      {{"export", dir / "A.VDT", dir / "frames", "--scale", "4"}, "200000"},
      {{"export", dir / "A.VDT", dir / "x.mp4", "--scale", "4"}, "200000"},
      {{"export", dir / "A.VDT", dir / "s.wav"}, "20000"},
      {{"encode", dir / "A.VDT", "-o", dir / "E.VPK"}, "20000"},
      {{"encode", dir / "A.VDT", "-o", dir / "E.VDT"}, "20000"},
  };
  const char* given = std::getenv("ASAN_OPTIONS");
  // The preloaded library comes before the sanitizer's runtime.
  const std::string asan = std::string(given != nullptr ? given : "") + ":verify_asan_link_order=0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const RunResult run = testing::Run(
        KINEMA_TOOL_BINARY, c.args,
        {{"LD_PRELOAD", KINEMA_REFUSING_NEW}, {"KINEMA_REFUSE_NEW_OVER", c.over}, {"ASAN_OPTIONS", asan}});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "kinema-tool: out of memory\n");
    EXPECT_EQ(testing::Listing(dir.path()), before);
  }
  // Without the refusals the same commands succeed.
  const RunResult whole = testing::RunTool({"export", "-q", dir / "A.VDT", dir / "x.mp4", "--scale", "4"});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
}

}  // namespace
}  // namespace kinema
