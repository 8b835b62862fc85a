// The tools at the system's limits: a file-size limit (the signal it raises
// is ignored, so the write fails like one on a full disk: a message naming
// the output and its cause, exit code 1, nothing left), and standard output
// that is a file already holding text; a film that is the same for any
// count of threads, and an address-space cap that the default count fits;
// a thumbnailer that keeps to its time limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "film/png_file.h"
#include "run/sanitizer.h"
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

// Twenty-one pictures of noise (each frame codes differently) as an image
// sequence: not a whole number of the batches that pictures go between the
// decoding and scaling threads in.
std::string WritePictures(const TempDir& dir) {
  for (int i = 0; i < 21; ++i) {
    film::RgbImage picture;
    picture.width = 128;
    picture.height = 120;
    picture.rgb.resize(128 * 120 * 3);
    for (size_t p = 0; p < picture.rgb.size(); ++p) {
      picture.rgb[p] = static_cast<uint8_t>((p + static_cast<size_t>(i) * 977) * 2654435761u >> 17);
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame-%02d.png", i);
    EXPECT_TRUE(film::WritePng(dir / name, picture).ok());
  }
  return dir / "frame-%02d.png";
}

TEST(ToolLimits, EveryThreadCountMakesTheSameFilm) {
  TempDir dir;
  const std::string pictures = WritePictures(dir);
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"ONE.VPK", {"--threads", "1"}}, {"THREE.VPK", {"--threads", "3"}}, {"NINE.VPK", {"--threads", "9"}},
      {"CORES.VPK", {}}};
  for (const auto& [name, threads] : runs) {
    std::vector<std::string> args = {"encode", pictures, "-o", dir / name, "-q"};
    args.insert(args.end(), threads.begin(), threads.end());
    const RunResult run = testing::RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
  }
  const testing::Bytes one = testing::ReadFile(dir / "ONE.VPK");
  EXPECT_EQ(testing::ReadFile(dir / "THREE.VPK"), one);
  EXPECT_EQ(testing::ReadFile(dir / "NINE.VPK"), one);
  EXPECT_EQ(testing::ReadFile(dir / "CORES.VPK"), one);
  for (const char* bad : {"0", "-2", "many"}) {
    const RunResult refused = testing::RunTool({"encode", pictures, "-o", dir / "BAD.VPK", "--threads", bad});
    EXPECT_EQ(refused.exitCode, 2) << bad << ": " << refused.err;
  }
}

TEST(ToolLimits, TheDefaultThreadCountFitsAnAddressSpaceCap) {
  // The sanitizer reserves terabytes of address space before main.
  if (tools::kSanitized) GTEST_SKIP() << "a sanitized tool cannot start under an address-space cap";
  const std::string prlimit = testing::FindProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "no prlimit";
  TempDir dir;
  const std::string pictures = WritePictures(dir);
  const RunResult run =
      testing::Run(prlimit, {"--as=1500000000", KINEMA_TOOL_BINARY, "encode", pictures, "-o", dir / "CAP.VPK", "-q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const RunResult exported =
      testing::Run(prlimit, {"--as=1500000000", KINEMA_TOOL_BINARY, "export", dir / "CAP.VPK", dir / "frames", "-q"});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  // From standard input: the film's pictures again, as a Matroska stream.
  ASSERT_EQ(testing::RunTool({"export", "-q", dir / "CAP.VPK", dir / "film.mkv"}).exitCode, 0);
  const RunResult piped = testing::Run(
      "/bin/sh", {"-c", "exec \"$0\" --as=1500000000 \"$1\" encode - -o \"$2\" -q < \"$3\"", prlimit,
                  KINEMA_TOOL_BINARY, dir / "PIPED.VPK", dir / "film.mkv"});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_GT(testing::ReadFile(dir / "PIPED.VPK").size(), 0u);
}

TEST(ToolLimits, AThumbnailerStuckPastItsTimeEndsWithAMessage) {
  TempDir dir;
  testing::FilmSpec spec;
  spec.width = 160;
  spec.height = 200;
  spec.frames.push_back(testing::NumberedPicture(160, 200, 1));
  // A poster of noise, whose PNG is larger than a pipe holds.
  spec.poster.resize(160 * 200 * 2);
  uint32_t noise = 2463534242u;
  for (uint8_t& byte : spec.poster) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    byte = static_cast<uint8_t>(noise >> 24);
  }
  const std::string film = dir / "BIG.SVD";
  testing::WriteFile(film, testing::BuildSjv(spec));
  const std::vector<std::string> before = testing::Listing(dir.path());
  TempDir told;
  // Nothing reads the pipe, so the thumbnail's write waits past the limit.
  const RunResult run = testing::Run(
      "/bin/sh",
      {"-c",
       "{ KINEMA_THUMBNAIL_SECONDS=1 \"$0\" thumbnail --size 4096 \"$1\" - 2>\"$2\"; echo \"exit $?\" >>\"$2\"; } | "
       "{ sleep 3; cat >/dev/null; }; cat \"$2\"",
       KINEMA_TOOL_BINARY, film, told / "err"});
  EXPECT_EQ(run.out, "kinema-tool: " + film + ": no thumbnail within 1 s\nexit 1\n");
  EXPECT_EQ(testing::Listing(dir.path()), before);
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
