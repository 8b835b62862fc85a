// Films whose headers claim pictures no sound film has: a 34-byte SjV film
// of 0xFFFF x 0xFFFF, one of 0x8000 x 0x8000 and one of width 0. Every tool
// and the player refuse them with their messages, under a cap on memory that
// a picture of the claimed size would break, and leave nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/films.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::RunResult;
using testing::TempDir;

constexpr long kCapBytes = 500'000'000;

// Runs `binary` where no request for more than kCapBytes can succeed: under
// an address-space limit, or under AddressSanitizer (which reserves far more
// address space for its own use) with its limit on one allocation, its own
// reports told apart from a refusal by their exit code.
RunResult RunCapped(const std::string& binary, std::vector<std::string> args) {
#if defined(__SANITIZE_ADDRESS__)
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(given != nullptr ? given : "") + ":max_allocation_size_mb=" +
                              std::to_string(kCapBytes / 1'000'000) + ":allocator_may_return_null=0:exitcode=86";
  return testing::Run(binary, args, {{"ASAN_OPTIONS", options}});
#else
  args.insert(args.begin(), {"-c", "ulimit -v " + std::to_string(kCapBytes / 1024) + " && exec \"$0\" \"$@\"", binary});
  return testing::Run("/bin/sh", args);
#endif
}

// The SjV start "SjV", an empty comment, `height` and `width`, then `tail`.
Bytes SjvFilm(uint16_t height, uint16_t width, const Bytes& tail) {
  Bytes film = {'S', 'j', 'V', '\n'};
  testing::PutBigEndian16(film, height);
  testing::PutBigEndian16(film, width);
  film.insert(film.end(), tail.begin(), tail.end());
  return film;
}

struct Hostile {
  const char* name;
  Bytes bytes;
  const char* toolMessage;  // what the tools that read pictures say
  bool readWhole;           // the header is read to its end: the tools also give the player's words
};

std::vector<Hostile> HostileFilms() {
  // After a 2-byte poster (-1 x -1 x 2): both compression words and
  // audioBytes 0, frame interval 4, sound format 0 and `frames` frames.
  auto tail = [](uint8_t frames) {
    Bytes t(26, 0);
    t[17] = 4;
    t[25] = frames;
    if (frames > 0) t.resize(t.size() + 2 * frames, 0x11);
    return t;
  };
  return {
      {"B.SVD", SjvFilm(0xFFFF, 0xFFFF, tail(0)), "its header gives a picture of -1 x -1", true},
      {"F.SVD", SjvFilm(0xFFFF, 0xFFFF, tail(1)), "its header gives a picture of -1 x -1", true},
      {"O.SVD", SjvFilm(0x8000, 0x8000, tail(1)), "the file ends inside its SVD header", false},
      {"Z.SVD", SjvFilm(1, 0, tail(1)), "its header gives a picture of 0 x 1", true},
  };
}

TEST(HostileFilms, TheFirstIsTheThirtyFourBytesOfTheReport) { EXPECT_EQ(HostileFilms()[0].bytes.size(), 34u); }

TEST(HostileFilms, EveryToolAndThePlayerRefuseThemUnderAMemoryCap) {
  const std::string refusal = "このファイルはSVD形式ではありません.";
  for (const Hostile& film : HostileFilms()) {
    SCOPED_TRACE(film.name);
    TempDir dir;
    const std::string path = dir / film.name;
    testing::WriteFile(path, film.bytes);
    const std::vector<std::vector<std::string>> reading = {
        {"thumbnail", "--overwrite", "--size", "256", path, dir / "out.png"},
        {"thumbnail", "--frame", "0", path, dir / "out.png"},
        {"export", path, dir / "frames"},
        {"export", path, dir / "sound.wav"},
        {"export", path, dir / "film.mp4"},
        {"encode", path, "-o", dir / "E.VPK"},
    };
    for (const std::vector<std::string>& args : reading) {
      SCOPED_TRACE(args[0] + " " + args.back());
      const RunResult run = RunCapped(KINEMA_TOOL_BINARY, args);
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_NE(run.err.find(film.toolMessage), std::string::npos) << run.err;
      if (film.readWhole) {
        EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
      }
      EXPECT_EQ(testing::Listing(dir.path()), std::vector<std::string>{film.name});
    }
    const RunResult info = RunCapped(KINEMA_TOOL_BINARY, {"info", "--json", path});
    EXPECT_NE(info.out.find("\"playable\": false"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(refusal), std::string::npos) << info.out << info.err;
    EXPECT_LE(info.exitCode, 1) << info.err;

    const RunResult played = RunCapped(KINEMA_BINARY, {path});
    EXPECT_EQ(played.exitCode, 255) << played.err;
    EXPECT_NE(played.out.find(testing::Sjis(refusal)), std::string::npos);
    const RunResult header = RunCapped(KINEMA_BINARY, {"/I", path});
    EXPECT_LE(header.exitCode, 255) << header.err;
    EXPECT_EQ(header.err.find("runtime error"), std::string::npos) << header.err;
  }
}

}  // namespace
}  // namespace kinema
