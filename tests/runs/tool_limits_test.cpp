// The tools at the system's limits: a file-size limit (the signal it raises
// is ignored, so the write fails like one on a full disk: a message naming
// the output and its cause, exit code 1, nothing left), and standard output
// that is a file already holding text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "film/png_file.h"
#include "support/films.h"
#include "support/pictures.h"
#include "support/run.h"

namespace kinema {
namespace {

using testing::RunResult;
using testing::TempDir;

std::string WriteFilm(const TempDir& dir) {
  testing::FilmSpec spec;
  spec.audioBytes = 1000;
  for (int i = 0; i < 12; ++i) spec.frames.push_back(testing::NumberedPicture(128, 120, i));
  // A poster of noise, whose PNG is larger than the limit.
  spec.poster.resize(128 * 120 * 2);
  for (size_t i = 0; i < spec.poster.size(); ++i) spec.poster[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  const std::string path = dir / "A.VDT";
  testing::WriteFile(path, testing::BuildSiv(spec));
  return path;
}

TEST(ToolLimits, AFileSizeLimitFailsEveryToolLikeAFullDisk) {
  const std::string prlimit = testing::FindProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "no prlimit";
  TempDir dir;
  const std::string film = WriteFilm(dir);
  film::RgbImage still;
  still.width = 128;
  still.height = 120;
  still.rgb.assign(128 * 120 * 3, 0);
  for (size_t i = 0; i < still.rgb.size(); ++i) still.rgb[i] = static_cast<uint8_t>(i * 7 % 251);
  ASSERT_TRUE(film::WritePng(dir / "still.png", still).ok());
  const std::vector<std::string> before = testing::Listing(dir.path());
  const std::vector<std::vector<std::string>> runs = {
      {"export", film, dir / "frames"},
      {"export", film, dir / "sound.wav"},
      {"export", film, dir / "film.mp4"},
      {"thumbnail", film, dir / "poster.png"},
      {"encode", dir / "still.png", "-o", dir / "E.VPK"},
  };
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(run[0] + " " + run.back());
    std::vector<std::string> args = {"--fsize=2000", KINEMA_TOOL_BINARY};
    args.insert(args.end(), run.begin(), run.end());
    const RunResult result = testing::Run(prlimit, args);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(".part"), std::string::npos) << "told of the output as given: " << result.err;
    EXPECT_EQ(testing::Listing(dir.path()), before);
  }
}

TEST(ToolLimits, AThumbnailToStandardOutputAppendsToTheFileThere) {
  TempDir dir;
  const std::string film = WriteFilm(dir);
  const std::string out = dir / "out";
  testing::WriteText(out, "text before\n");
  const RunResult run = testing::Run(
      "/bin/sh", {"-c", "exec \"$0\" thumbnail \"$1\" - >> \"$2\"", KINEMA_TOOL_BINARY, film, out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const testing::Bytes bytes = testing::ReadFile(out);
  const std::string text = "text before\n";
  ASSERT_GT(bytes.size(), text.size() + 8);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(text.size())), text);
  EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(text.size()), bytes.begin() + static_cast<long>(text.size()) + 4),
            "\x89PNG");
  film::RgbImage image;
  testing::WriteFile(dir / "alone.png", testing::Bytes(bytes.begin() + static_cast<long>(text.size()), bytes.end()));
  ASSERT_TRUE(film::ReadPng(dir / "alone.png", image));
  EXPECT_EQ(image.width, 160);
  EXPECT_EQ(image.height, 120);
}

}  // namespace
}  // namespace kinema
