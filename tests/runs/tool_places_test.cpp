// Where the tools' outputs go, and what they never do there: a FIFO or a
// device that stands at OUT is written into as it is (or refused), never
// replaced, also with --overwrite; an output that is one of the run's own
// inputs is refused as a bad command line; a standard output that takes
// nothing (/dev/full) fails the run with one message; and a name pattern's
// folder is made as -o DIR's is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/films.h"
#include "support/run.h"

namespace kinema::tools {
namespace {

namespace fs = std::filesystem;
using kinema::testing::Bytes;
using kinema::testing::Listing;
using kinema::testing::ReadFile;
using kinema::testing::RunResult;
using kinema::testing::RunTool;
using kinema::testing::TempDir;

// A short VDT film with ADPCM sound: 3 frames of 520 sound bytes.
Bytes SoundFilm() {
  return testing::BuildSiv(testing::SpecWith([](testing::FilmSpec& s) {
    s.audioBytes = 520;
    for (int i = 0; i < 3; ++i) s.frames.push_back(testing::NumberedPicture(128, 120, i));
  }));
}

// `command` run by the shell in `dir`, where it may redirect as a user does
// ($TOOL and $PLAYER are the programs of this build).
RunResult Shell(const std::string& dir, const std::string& command) {
  return testing::Run("/bin/sh", {"-c", "cd '" + dir + "' && " + command},
                      {{"TOOL", KINEMA_TOOL_BINARY}, {"PLAYER", KINEMA_BINARY}});
}

// The number of times `part` stands in `text`.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A character device node like /dev/null, made with mknod; false where this
// process may not make one.
bool MakeNullDevice(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

bool IsNullDevice(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

// Everything a reader of the FIFO at `path` gets, read on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : thread_([this, path] {
          const int fd = open(path.c_str(), O_RDONLY);
          if (fd < 0) return;
          char buffer[65536];
          for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got_.append(buffer, static_cast<size_t>(n));
          close(fd);
        }) {}
  // What came, once the writer has closed it.
  const std::string& Got() {
    thread_.join();
    return got_;
  }

 private:
  std::string got_;
  std::thread thread_;
};

// With --overwrite, a device node at OUT stays the device: a kind of output
// that streams is written into it as it is (no temporary name beside it, no
// rename), one that must seek back in its file is refused with one message.
TEST(ToolPlaces, ADeviceAtOutIsWrittenIntoOrRefusedNeverReplaced) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", SoundFilm());
  if (!MakeNullDevice(dir / "probe")) GTEST_SKIP() << "mknod is not allowed here: " << std::strerror(errno);
  fs::remove(dir / "probe");
  const struct {
    std::string device;  // made with mknod, named so
    std::vector<std::string> args;
    int exitCode;
    std::string said;  // in the message of a refusal
  } cases[] = {
      {"null", {"thumbnail", "A.VDT", "null", "-y"}, 0, ""},
      {"A.png", {"thumbnail", "A.VDT", "-o", "%f.png", "-y"}, 0, ""},
      {"A.png", {"thumbnail", "A.VDT", "-o", ".", "-y"}, 0, ""},
      {"null.wav", {"export", "A.VDT", "null.wav", "-y"}, 0, ""},
      {"null.mkv", {"export", "A.VDT", "null.mkv", "-y"}, 0, ""},
      {"null.mp4", {"export", "A.VDT", "null.mp4", "-y"}, 1, "null.mp4 is not a regular file"},
      {"null", {"export", "A.VDT", "null", "-y"}, 1, "null exists and is not a directory"},
      {"null.VPK", {"encode", "A.VDT", "-o", "null.VPK", "-y"}, 1, "null.VPK is not a regular file"},
      {"A.VPK", {"encode", "A.VDT", "-o", ".", "--format", "vpk", "-y"}, 1, "A.VPK is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.device);
    ASSERT_TRUE(MakeNullDevice(dir / c.device));
    std::vector<std::string> args = c.args;
    const RunResult run = testing::Run(KINEMA_TOOL_BINARY, args, {}, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (!c.said.empty()) {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
      EXPECT_EQ(Count(run.err, c.said), 1u) << run.err;
    }
    EXPECT_TRUE(IsNullDevice(dir / c.device));
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"A.VDT", c.device}));
    fs::remove(dir / c.device);
  }
}

// A FIFO at OUT gets the whole output through it, and stays the FIFO its
// reader opened: a PNG, a WAV stream, a Matroska stream.
TEST(ToolPlaces, AFifoAtOutGetsTheOutputThroughIt) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", SoundFilm());
  const struct {
    std::string fifo;
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {"poster.png", {"thumbnail", "A.VDT", "poster.png", "-y"}, "\x89PNG\r\n\x1A\n"},
      {"sound.wav", {"export", "A.VDT", "sound.wav", "-y"}, "RIFF"},
      {"film.mkv", {"export", "A.VDT", "film.mkv", "-y"}, "\x1A\x45\xDF\xA3"},
  };
  const RunResult alone = testing::Run(KINEMA_TOOL_BINARY, {"export", "A.VDT", "alone.wav"}, {}, dir.path());
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  const Bytes wav = ReadFile(dir / "alone.wav");
  fs::remove(dir / "alone.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fifo);
    ASSERT_EQ(mkfifo((dir / c.fifo).c_str(), 0644), 0);
    FifoReader reader(dir / c.fifo);
    const RunResult run = testing::Run(KINEMA_TOOL_BINARY, c.args, {}, dir.path());
    const std::string& got = reader.Got();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(got.rfind(c.starts, 0), 0u) << got.size();
    if (c.starts == "RIFF") {
      EXPECT_EQ(got, std::string(wav.begin(), wav.end()));
    }
    struct stat st {};
    EXPECT_TRUE(lstat((dir / c.fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"A.VDT", c.fifo}));
    fs::remove(dir / c.fifo);
  }
}

// With --overwrite a symbolic link at OUT stays the link: the file it leads
// to is replaced (whole, as any file is); a link that leads nowhere is
// refused, nothing made in its place.
TEST(ToolPlaces, ALinkAtOutStaysAndWhatItLeadsToIsReplaced) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", SoundFilm());
  fs::create_directory(dir / "real");
  const struct {
    std::string link;
    std::vector<std::string> args;
  } cases[] = {
      {"poster.png", {"thumbnail", "A.VDT", "poster.png", "-y"}},
      {"sound.wav", {"export", "A.VDT", "sound.wav", "-y"}},
      {"film.mkv", {"export", "A.VDT", "film.mkv", "-y"}},
      {"B.VPK", {"encode", "A.VDT", "-o", "B.VPK", "-y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    testing::WriteText(dir / ("real/" + c.link), "old");
    fs::create_symlink("real/" + c.link, dir / c.link);
    const RunResult run = testing::Run(KINEMA_TOOL_BINARY, c.args, {}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    EXPECT_GT(fs::file_size(dir / ("real/" + c.link)), 3u);
    EXPECT_EQ(Listing(dir / "real"), std::vector<std::string>{c.link});
    fs::remove(dir / c.link);
    fs::remove(dir / ("real/" + c.link));
  }
  fs::create_symlink("nowhere/poster.png", dir / "dangling.png");
  const RunResult dangling = testing::Run(KINEMA_TOOL_BINARY, {"thumbnail", "A.VDT", "dangling.png", "-y"}, {}, dir.path());
  EXPECT_EQ(dangling.exitCode, 1);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// Every command refuses an output that is one of its inputs, whichever name
// leads to it (the same name, a symbolic link, a hard link, standard output
// appending to it), as a bad command line, before it writes anything: the
// film is left as it was.
TEST(ToolPlaces, AnOutputThatIsAnInputIsRefused) {
  TempDir dir;
  const Bytes film = SoundFilm();
  testing::WriteFile(dir / "A.VDT", film);
  fs::create_directory(dir / "films");
  fs::create_symlink("../A.VDT", dir / "films/A.VDT");
  fs::create_hard_link(dir / "A.VDT", dir / "hard.wav");
  fs::create_hard_link(dir / "A.VDT", dir / "B.VDT");
  fs::create_symlink("A.VDT", dir / "link.png");
  fs::create_hard_link(dir / "A.VDT", dir / "hA.wav");
  testing::WriteFile(dir / "sound.wav", Bytes(64, 0));
  fs::create_hard_link(dir / "sound.wav", dir / "sound.VDT");
  const char* commands[] = {
      "$TOOL thumbnail A.VDT A.VDT -y",
      "$TOOL thumbnail A.VDT link.png -y",
      "$TOOL thumbnail A.VDT - >> A.VDT",
      "$TOOL thumbnail films -o '%f.VDT' -y",
      "$TOOL export A.VDT hard.wav -y",
      "$TOOL export A.VDT - --format wav >> A.VDT",
      "$TOOL export films -o 'h%f.wav' --jobs 1 -y",
      "$TOOL encode A.VDT -o B.VDT -y",
      "$TOOL encode A.VDT -o A.VDT -y",
      "$TOOL encode films -o . --format vdt -y",
      "$TOOL encode A.VDT --audio sound.wav -o sound.VDT -y",
      "$TOOL info A.VDT >> A.VDT",
      "$TOOL info --json films >> hard.wav",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const RunResult run = Shell(dir.path(), command);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("an output never writes over an input of its own run"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "A.VDT"), film);
  }
}

// A standard output that takes nothing fails every command that prints, with
// one message saying so and exit code 1: the tools and the player alike.
TEST(ToolPlaces, AFullStandardOutputIsAFailure) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", SoundFilm());
  const char* commands[] = {
      "$TOOL --help",
      "$TOOL --version",
      "$TOOL info A.VDT",
      "$TOOL info --json A.VDT",
      "$TOOL export --help",
      "$TOOL encode --help",
      "$TOOL thumbnail --help",
      "$TOOL info --help",
      "$TOOL thumbnail A.VDT -",
      "$TOOL export A.VDT - --format wav",
      "$PLAYER --help",
      "$PLAYER --version",
      "$PLAYER /I A.VDT",
      "$PLAYER /?",
      "$PLAYER /K A.VDT",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const RunResult run = Shell(dir.path(), std::string(command) + " > /dev/full");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Count(run.err, "No space left on device"), 1u) << run.err;
  }
  // The same to a file that takes it: 0; and a standard output that was
  // never open takes what is printed as /dev/null would.
  const RunResult info = Shell(dir.path(), "$TOOL info A.VDT > info.txt && $PLAYER /I A.VDT > report.txt && "
                                           "$TOOL export A.VDT closed.wav >&- && $TOOL info A.VDT >&- && "
                                           "$PLAYER /I A.VDT >&-");
  EXPECT_EQ(info.exitCode, 0) << info.err;
}

// -o with a name pattern makes the folder its outputs go into, as -o DIR
// makes DIR.
TEST(ToolPlaces, ANamePatternsFolderIsMade) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", SoundFilm());
  const RunResult sound = testing::Run(KINEMA_TOOL_BINARY, {"export", "A.VDT", "-o", "missing/%f.wav"}, {}, dir.path());
  EXPECT_EQ(sound.exitCode, 0) << sound.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "missing/A.wav"));
  const RunResult posters = testing::Run(KINEMA_TOOL_BINARY, {"thumbnail", "A.VDT", "-o", "%f/poster.png"}, {}, dir.path());
  EXPECT_EQ(posters.exitCode, 0) << posters.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "A/poster.png"));
}

}  // namespace
}  // namespace kinema::tools
