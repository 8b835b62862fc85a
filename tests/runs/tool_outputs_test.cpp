// What the film tools leave after a run, as ffprobe and `ls -l` see it: long
// exports whose picture and sound end together, every kind of video whole
// with every frame, a picture directory replaced whole (and one holding other
// files refused), the umask's modes, nothing left after any ending signal
// (with 128 + the signal as the exit code), and a still held for its sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "support/films.h"
#include "support/run.h"

namespace kinema::tools {
namespace {

namespace fs = std::filesystem;
using kinema::testing::Bytes;
using kinema::testing::RunResult;
using kinema::testing::RunTool;
using kinema::testing::TempDir;
using kinema::testing::FindProgram;
using kinema::testing::Listing;

// The tool started in the background with its own umask, its output thrown
// away; Wait gives its exit status.
class Background {
 public:
  // The argument strings live in all and argv only points into them, so all must last until the
  // child has called execv. Everything that allocates is done before fork, which leaves the child
  // nothing but system calls.
  Background(const std::vector<std::string>& args, mode_t mask) {
    std::vector<std::string> all = {KINEMA_TOOL_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = testing::Pointers(all);
    pid_ = fork();
    if (pid_ == 0) {
      // The mask is set in the child alone: a umask belongs to the whole process, and the test's
      // own files must not be affected by it.
      umask(mask);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stream buffers inherited
      // from the test program, which exit would run and flush a second time.
      _exit(127);
    }
  }
  // Covers a test that leaves early through a failed ASSERT: the tool is killed and reaped here.
  // The tests declare their TempDir before the Background, so the process is gone before its
  // directory is removed.
  ~Background() {
    // A failed fork leaves pid_ at -1, and kill(-1, SIGKILL) would go to every process the user
    // may signal. Once waited for, the number may belong to another process, so it is not used
    // again.
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t pid() const { return pid_; }
  // Returns the raw wait status, to be taken apart with WIFEXITED and its kin. Call it once: the
  // process is reaped here, and a second waitpid would fail and leave status at 0, which reads as
  // success.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

// Runs the tool to its end under `mask`; its exit code.
int RunUnder(mode_t mask, const std::vector<std::string>& args) {
  Background run(args, mask);
  const int status = run.Wait();
  // A death by signal is folded into the shell's form, so SIGKILL gives 137. The signal tests read
  // the raw status instead, since they must tell an exit with 128 + n from a death by signal n.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where each stream of a video file ends (its last packet's time plus its
// duration), by stream index, as ffprobe reads it.
std::map<int, double> StreamEnds(const std::string& ffprobe, const std::string& file) {
  // Gives one line for each packet with no section name, such as "0,1.200000,0.066667".
  const RunResult probe = kinema::testing::Run(
      ffprobe, {"-v", "error", "-show_entries", "packet=stream_index,pts_time,duration_time", "-of", "csv=p=0", file});
  std::map<int, double> ends;
  std::stringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    int index = 0;
    double pts = 0, duration = 0;
    // Two fields are enough: a duration given as N/A stops the scan and counts as 0, while a
    // packet without a time is skipped.
    if (std::sscanf(line.c_str(), "%d,%lf,%lf", &index, &pts, &duration) >= 2) {
      // The largest end is kept, not the last one read, because packets come in decoding order,
      // which may differ from the order of showing. A stream without packets gets no entry, so the
      // callers' check for two entries also shows that both streams hold data.
      ends[index] = std::max(ends[index], pts + duration);
    }
  }
  return ends;
}

// A long film quickly made: tiny SjV pictures of 16 x 16 and silent sound
// of the given format.
void WriteLongFilm(const std::string& path, uint32_t audioFormat, uint32_t audioBytes, int frames) {
  kinema::testing::FilmSpec recipe;
  recipe.width = 16;
  recipe.height = 16;
  recipe.audioFormat = audioFormat;
  recipe.audioBytes = audioBytes;
  for (int i = 0; i < frames; ++i) recipe.frames.push_back(kinema::testing::NumberedPicture(16, 16, i));
  kinema::testing::WriteFile(path, kinema::testing::BuildSjv(recipe));
}

// audioBytes is what one frame stores and pairsPerFrame what it plays. In the PCM cases a left and
// right pair takes 4 bytes; in the ADPCM case 520 bytes play as 1101 pairs.
struct SoundCase {
  const char* name;
  uint32_t audioFormat, audioBytes;
  double pairsPerSecond;  // the board's rate
  uint32_t pairsPerFrame;
};

TEST(ToolOutputs, LongDefaultExportsEndPictureAndSoundTogether) {
  const std::string ffprobe = FindProgram("ffprobe");
  if (ffprobe.empty()) GTEST_SKIP() << "ffprobe is not installed";
  constexpr int kFrames = 1800;  // two minutes at 15 frames a second
  const SoundCase cases[] = {{"adpcm", 4, 520, 16537.5, 1101},
                             {"pcm44", 513, 2940 * 4, 44100, 2940},
                             {"pcm33", 512, 2205 * 4, 33075, 2205}};
  for (const SoundCase& c : cases) {
    TempDir dir;
    const std::string film = dir / "LONG.SVD";
    WriteLongFilm(film, c.audioFormat, c.audioBytes, kFrames);
    // For adpcm this is 1800 * 1101 / 16537.5 = 119.837 s, not 120, because a frame's sound lasts
    // slightly less than 1/15 s. Both PCM cases come to exactly 120 s (2940 / 44100 = 2205 / 33075
    // = 1/15).
    const double boardSeconds = kFrames * c.pairsPerFrame / c.pairsPerSecond;
    // One frame's time, about 0.067 s, is the tolerance. A drift that grows with length would
    // exceed it over 1800 frames, where a short film could hide it.
    const double frame = c.pairsPerFrame / c.pairsPerSecond;
    // Each way the sound reaches a container: as the board plays it (mkv with
    // linear PCM), resampled to 44,100 Hz (mp4, avi) or to Opus's 48,000 Hz.
    for (const char* video : {"long.mp4", "long.mkv", "long.webm", "long.avi"}) {
      RunResult result = RunTool({"export", "-q", film, dir / video});
      ASSERT_EQ(result.exitCode, 0) << c.name << " " << video << ": " << result.err;
      const std::map<int, double> ends = StreamEnds(ffprobe, dir / video);
      ASSERT_EQ(ends.size(), 2u) << c.name << " " << video;
      EXPECT_NEAR(ends.at(0), ends.at(1), frame) << c.name << " " << video << ": picture and sound part";
      // Only the picture is held to the board's time here; the check above ties the sound to the
      // picture.
      EXPECT_NEAR(ends.at(0), boardSeconds, frame) << c.name << " " << video << ": the board's pace";
    }
    // --rate film: the frames at exactly 15 a second, the sound brought along
    // (resampled for AAC, its rate restated for FLAC).
    for (const char* video : {"film.mp4", "film.mkv"}) {
      RunResult film15 = RunTool({"export", "-q", film, dir / video, "--rate", "film"});
      ASSERT_EQ(film15.exitCode, 0) << film15.err;
      const std::map<int, double> ends = StreamEnds(ffprobe, dir / video);
      ASSERT_EQ(ends.size(), 2u);
      EXPECT_NEAR(ends.at(0), 120.0, 1 / 15.0) << c.name << " " << video;
      // This bites for adpcm: sound left at the board's pace would end at 119.837 s, 0.163 s early
      // and well outside the 0.067 s allowed.
      EXPECT_NEAR(ends.at(1), 120.0, 1 / 15.0) << c.name << " " << video;
    }
    // A WAV keeps every sample the board plays.
    ASSERT_EQ(RunTool({"export", "-q", film, dir / "long.wav"}).exitCode, 0);
    // libsndfile wants the format field zero when it opens a file for reading, and fills the
    // structure in during sf_open. The counts below can therefore be read after the file is
    // closed.
    SF_INFO info{};
    SNDFILE* wav = sf_open((dir / "long.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    sf_close(wav);
    // libsndfile counts a frame as one sample for each channel, so its frames are the board's
    // pairs: 1,981,800 for adpcm. The product is taken in 64 bits to match the type of
    // info.frames.
    EXPECT_EQ(info.frames, int64_t{kFrames} * c.pairsPerFrame) << c.name;
    // The rate read back is a whole number. The added 0.25 takes 16537.5 clearly past the half, to
    // 16538, and leaves 44100 and 33075 as they are.
    EXPECT_EQ(info.samplerate, static_cast<int>(std::lround(c.pairsPerSecond + 0.25))) << c.name;
  }
}

TEST(ToolOutputs, EveryVideoKindIsWholeWithEveryFrame) {
  const std::string ffprobe = FindProgram("ffprobe");
  if (ffprobe.empty()) GTEST_SKIP() << "ffprobe is not installed";
  TempDir dir;
  kinema::testing::FilmSpec recipe;
  recipe.audioBytes = 520;  // ADPCM at interval 4
  for (int i = 0; i < 20; ++i) recipe.frames.push_back(kinema::testing::NumberedPicture(128, 120, i));
  kinema::testing::WriteFile(dir / "F.VDT", kinema::testing::BuildSiv(recipe));
  struct Case {
    const char* file;
    const char* picture;
    const char* sound;  // "" when the kind holds none
    // Kept as text because it is matched against ffprobe's output.
    const char* soundRate;
  };
  const Case cases[] = {{"f.mp4", "h264", "aac", "44100"},       {"f.mov", "h264", "aac", "44100"},
                        {"f.mkv", "ffv1", "flac", "44100"},      {"f.webm", "vp9", "opus", "48000"},
                        {"f.avi", "mpeg4", "pcm_s16le", "44100"}, {"f.gif", "gif", "", ""},
                        {"f.nut", "ffv1", "flac", "44100"}};
  for (const Case& c : cases) {
    // Run without -q, since the note about the missing sound is looked for on stderr below.
    RunResult result = RunTool({"export", dir / "F.VDT", dir / c.file});
    ASSERT_EQ(result.exitCode, 0) << c.file << ": " << result.err;
    if (*c.sound == '\0') {
      EXPECT_NE(result.err.find("holds no sound"), std::string::npos) << result.err;
    }
    // -count_frames makes ffprobe decode each stream, so nb_read_frames is what can really be read
    // and not a number from a header. The compact form puts each stream on one line of key=value
    // fields joined by bars, in ffprobe's own order, which the searches below depend on.
    const RunResult probe = kinema::testing::Run(
        ffprobe, {"-v", "error", "-count_frames", "-show_entries", "stream=codec_type,codec_name,nb_read_frames,sample_rate",
                  "-of", "compact=p=0:nk=0", dir / c.file});
    ASSERT_EQ(probe.exitCode, 0) << c.file << probe.err;
    EXPECT_NE(probe.out.find("codec_name=" + std::string(c.picture) + "|codec_type=video"), std::string::npos)
        << c.file << "\n" << probe.out;
    EXPECT_NE(probe.out.find("nb_read_frames=20"), std::string::npos) << c.file << "\n" << probe.out;
    if (*c.sound != '\0') {
      EXPECT_NE(probe.out.find("codec_name=" + std::string(c.sound) + "|codec_type=audio|sample_rate=" + c.soundRate),
                std::string::npos)
          << c.file << "\n" << probe.out;
    } else {
      EXPECT_EQ(probe.out.find("codec_type=audio"), std::string::npos) << c.file << "\n" << probe.out;
    }
  }
  // A kind that is not offered counts as a failure (1), not as a bad command line (2), and the
  // message must list the kinds that are.
  for (const char* other : {"f.flv", "f.mpg", "f.xyz"}) {
    RunResult refused = RunTool({"export", dir / "F.VDT", dir / other});
    EXPECT_EQ(refused.exitCode, 1) << other;
    EXPECT_NE(refused.err.find(".mp4, .mkv, .webm, .avi, .mov, .gif, .nut"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir / other));
  }
  // The exact listing also shows that no temporary file is left, neither by the exports nor by the
  // refusals. The names are expected in byte order, capitals first.
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{"F.VDT", "f.avi", "f.gif", "f.mkv", "f.mov", "f.mp4", "f.nut", "f.webm"}));
}

TEST(ToolOutputs, OverwritingAPictureDirectoryReplacesItWhole) {
  TempDir dir;
  kinema::testing::FilmSpec recipe;
  recipe.audioBytes = 520;
  for (int i = 0; i < 30; ++i) recipe.frames.push_back(kinema::testing::NumberedPicture(128, 120, i));
  kinema::testing::WriteFile(dir / "F.VDT", kinema::testing::BuildSiv(recipe));
  const std::string out = dir / "pngs";
  ASSERT_EQ(RunTool({"export", "-q", dir / "F.VDT", out}).exitCode, 0);
  // Thirty pictures and sound.wav.
  EXPECT_EQ(Listing(out).size(), 31u);

  RunResult again = RunTool({"export", "-q", dir / "F.VDT", out, "--frames", "0-4"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("exists (use --overwrite"), std::string::npos) << again.err;
  // The trailing slash must name the same directory. The range includes both ends, so 0-4 is five
  // pictures, and the 25 others of the first run must be gone: the directory is replaced, not
  // merged into.
  ASSERT_EQ(RunTool({"export", "-q", dir / "F.VDT", out + "/", "--frames", "0-4", "-y"}).exitCode, 0);
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png",
                                                    "frame-000003.png", "frame-000004.png", "sound.wav"}));
  // Without sound the old sound.wav goes too.
  kinema::testing::FilmSpec silent = recipe;
  silent.audioBytes = 0;
  kinema::testing::WriteFile(dir / "S.VDT", kinema::testing::BuildSiv(silent));
  // Pictures keep their numbers from the film, so the range 7-8 does not start again at 000000.
  ASSERT_EQ(RunTool({"export", "-q", dir / "S.VDT", out, "--frames", "7-8", "-y"}).exitCode, 0);
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"frame-000007.png", "frame-000008.png"}));

  // A directory holding anything else is never touched, -y or not.
  kinema::testing::WriteText(out + "/notes.txt", "mine");
  // Both rounds expect the same message: even without -y the foreign file is named, rather than
  // the hint to use --overwrite.
  for (bool overwrite : {false, true}) {
    std::vector<std::string> args = {"export", dir / "F.VDT", out};
    if (overwrite) args.push_back("-y");
    RunResult refused = RunTool(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("holds notes.txt, which export does not write"), std::string::npos) << refused.err;
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"frame-000007.png", "frame-000008.png", "notes.txt"}));
  }
  // Nor is a link to it, nor a file in its place.
  fs::create_directory_symlink("pngs", dir / "link");
  // The link's target, pngs, is resolved from the link's own directory and so leads to out. That
  // directory still holds notes.txt, yet the link is what must be reported.
  RunResult linked = RunTool({"export", dir / "F.VDT", dir / "link", "-y"});
  EXPECT_EQ(linked.exitCode, 1);
  EXPECT_NE(linked.err.find("link is a symbolic link: give the directory it leads to"), std::string::npos)
      << linked.err;
  // fs::remove takes away the link itself and leaves the directory behind it alone.
  fs::remove(dir / "link");
  kinema::testing::WriteText(dir / "plain", "mine");
  RunResult plain = RunTool({"export", dir / "F.VDT", dir / "plain", "-y"});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_NE(plain.err.find("plain exists and is not a directory"), std::string::npos) << plain.err;
  fs::remove(dir / "plain");
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"frame-000007.png", "frame-000008.png", "notes.txt"}));
  // An empty directory is taken as it is.
  fs::create_directories(dir / "empty");
  // Needs no -y, since nothing would be replaced.
  ASSERT_EQ(RunTool({"export", "-q", dir / "F.VDT", dir / "empty", "--frames", "0-0"}).exitCode, 0);
  EXPECT_EQ(Listing(dir / "empty"), (std::vector<std::string>{"frame-000000.png", "sound.wav"}));
  // Nothing temporary may remain beside the outputs either, after the replacements or after the
  // refusals.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"F.VDT", "S.VDT", "empty", "pngs"}));
}

TEST(ToolOutputs, FilesAndDirectoriesGetTheUmasksModes) {
  TempDir dir;
  kinema::testing::FilmSpec recipe;
  recipe.audioBytes = 520;
  for (int i = 0; i < 3; ++i) recipe.frames.push_back(kinema::testing::NumberedPicture(128, 120, i));
  kinema::testing::WriteFile(dir / "F.VDT", kinema::testing::BuildSiv(recipe));
  // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
  // sticky, so a stray special bit fails too. If stat fails, the zeroed structure gives mode 0,
  // which equals none of the expected modes.
  auto mode = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  };
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}}) {
    // The tag is the mask in decimal (022 gives 18, 027 gives 23, 002 gives 2); it only keeps the
    // rounds' outputs apart.
    const std::string tag = std::to_string(mask);
    ASSERT_EQ(RunUnder(mask, {"export", "-q", dir / "F.VDT", dir / ("pngs" + tag)}), 0);
    ASSERT_EQ(RunUnder(mask, {"export", "-q", dir / "F.VDT", dir / ("s" + tag + ".wav")}), 0);
    ASSERT_EQ(RunUnder(mask, {"export", "-q", dir / "F.VDT", dir / ("v" + tag + ".mkv")}), 0);
    ASSERT_EQ(RunUnder(mask, {"encode", "-q", dir / "F.VDT", "-o", dir / ("E" + tag + ".VPK")}), 0);
    ASSERT_EQ(RunUnder(mask, {"thumbnail", dir / "F.VDT", dir / ("t" + tag + ".png")}), 0);
    // For 027 this is 0640 for files and 0750 for directories. The private 0600 that mkstemp gives
    // a temporary file would fail under each of the three masks, so an output has to end with the
    // modes of an ordinarily created one.
    const mode_t file = 0666 & ~mask, directory = 0777 & ~mask;
    EXPECT_EQ(mode(dir / ("pngs" + tag)), directory) << tag;
    EXPECT_EQ(mode(dir / ("pngs" + tag + "/frame-000000.png")), file) << tag;
    EXPECT_EQ(mode(dir / ("pngs" + tag + "/sound.wav")), file) << tag;
    for (const std::string& name : {"s" + tag + ".wav", "v" + tag + ".mkv", "E" + tag + ".VPK", "t" + tag + ".png"}) {
      EXPECT_EQ(mode(dir / name), file) << name;
    }
  }
}

// A long job, started in the background, meets an ending signal once its
// temporary output exists: it ends with 128 + the signal and leaves nothing.
struct SignalCase {
  // Picks the command line in the test below: "export-pngs", "export-mp4", and anything else runs
  // encode.
  const char* job;
  int signal;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in SignalCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.job << " " << strsignal(c.signal); }

// Shares one film among the tests, which only read it, and each test writes to a directory of its
// own. It serves both the TEST_P and the plain TEST_F below, which has no parameter and so must
// not call GetParam.
class ToolSignals : public ::testing::TestWithParam<SignalCase> {
 protected:
  // GoogleTest treats the parameterised tests and the TEST_F as separate suites, so this may run
  // once for each. TearDownTestSuite frees the directory in between.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    kinema::testing::FilmSpec recipe;
    recipe.audioBytes = 520;
    for (int i = 0; i < 900; ++i) recipe.frames.push_back(kinema::testing::NumberedPicture(128, 120, i));
    kinema::testing::WriteFile(*dir_ / "LONG.VDT", kinema::testing::BuildSiv(recipe));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* ToolSignals::dir_ = nullptr;

TEST_P(ToolSignals, RemoveWhatTheRunStartedAndEndWith128PlusTheSignal) {
  const SignalCase& c = GetParam();
  TempDir out;
  const std::string film = *dir_ / "LONG.VDT";
  const std::string job = c.job;
  std::vector<std::string> args;
  // The scale enlarges the pictures and so the work, which gives the signal time to arrive while
  // the job is still running.
  if (job == "export-pngs") args = {"export", film, out / "pngs", "--scale", "4"};
  else if (job == "export-mp4") args = {"export", film, out / "x.mp4", "--scale", "8"};
  else args = {"encode", film, "-o", out / "X.VPK"};
  Background run(args, 022);
  // Wait until the temporary output exists.
  bool started = false;
  // Polls every 5 ms for about 15 s at least, instead of sleeping a fixed time. A signal sent
  // before the temporary output exists would show nothing about its removal.
  for (int wait = 0; wait < 3000 && !started; ++wait) {
    for (const std::string& name : Listing(out.path())) started = started || name.find(".part") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(started) << "no temporary output appeared";
  ASSERT_EQ(kill(run.pid(), c.signal), 0);
  const int status = run.Wait();
  // The tool must catch the signal, clear up and exit by itself. Dying of the signal's default
  // action would look the same in a shell, as 130 for SIGINT, but fails here.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
  // Finished output is not allowed either, so a job that completes before the signal reaches it
  // fails the test.
  EXPECT_EQ(Listing(out.path()), std::vector<std::string>{}) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(
    EndingSignals, ToolSignals,
    ::testing::Values(SignalCase{"export-pngs", SIGINT}, SignalCase{"export-pngs", SIGTERM},
                      SignalCase{"export-pngs", SIGHUP}, SignalCase{"export-pngs", SIGQUIT},
                      SignalCase{"export-pngs", SIGPIPE}, SignalCase{"export-mp4", SIGINT},
                      SignalCase{"export-mp4", SIGTERM}, SignalCase{"export-mp4", SIGHUP},
                      SignalCase{"export-mp4", SIGQUIT}, SignalCase{"export-mp4", SIGPIPE},
                      SignalCase{"encode", SIGINT}, SignalCase{"encode", SIGTERM}, SignalCase{"encode", SIGHUP},
                      SignalCase{"encode", SIGQUIT}, SignalCase{"encode", SIGPIPE}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, hence the replaced hyphen.
      // sigabbrev_np, a GNU extension, gives the name without SIG, so a case is called
      // export_pngs_INT, for instance.
      std::string name = std::string(info.param.job) + "_" + sigabbrev_np(info.param.signal);
      for (char& ch : name) ch = ch == '-' ? '_' : ch;
      return name;
    });

// A job of many films that a signal ends leaves only the films it had
// finished, each whole: every film's output under way is removed.
TEST_F(ToolSignals, AJobOfManyFilmsLeavesOnlyWholeOutputs) {
  TempDir out;
  const std::string film = *dir_ / "LONG.VDT";
  // The inputs lie in the same directory as the outputs, so the listing at the end contains them
  // as well; being plain files, they skip the check for whole directories.
  for (const char* name : {"A.VDT", "B.VDT", "C.VDT"}) fs::copy_file(film, out / name);
  Background job({"export", out / "A.VDT", out / "B.VDT", out / "C.VDT", "-o", out / "%f", "-j", "2", "--scale", "4"},
                 022);
  bool started = false;
  for (int wait = 0; wait < 3000 && !started; ++wait) {
    for (const std::string& name : Listing(out.path())) started = started || name.find(".part") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(started) << "no temporary output appeared";
  ASSERT_EQ(kill(job.pid(), SIGTERM), 0);
  const int status = job.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  for (const std::string& name : Listing(out.path())) {
    EXPECT_EQ(name.find(".part"), std::string::npos) << name << " left behind";
    if (fs::is_directory(out / name)) {
      // 900 pictures and sound.wav. How many films finish before the signal depends on timing, so
      // the number of directories is not checked, only that each one present is complete.
      EXPECT_EQ(Listing(out / name).size(), 901u) << name << " is not whole";
    }
  }
}

TEST(ToolOutputs, ExitCodesTellAFailureFromABadCommandLine) {
  TempDir dir;
  EXPECT_EQ(RunTool({"export", dir / "missing.VDT", dir / "x.mp4"}).exitCode, 1);
  // The film is missing here too, yet 2 is expected: the options are judged before the film is
  // opened.
  EXPECT_EQ(RunTool({"export", dir / "missing.VDT", dir / "x.mp4", "--rate", "fast"}).exitCode, 2);
  EXPECT_EQ(RunTool({"export", "--no-such-option"}).exitCode, 2);
  EXPECT_EQ(RunTool({"encode", dir / "in.mp4"}).exitCode, 2);  // no -o
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

// Returns void because ASSERT_NE needs it. A failed assertion leaves only this function, and the
// calling test carries on.
void WriteTone(const std::string& path, double seconds) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  // Left and right samples alternate, so the pairs are counted first and then doubled: 4.0 s gives
  // 176,400 pairs and 352,800 samples.
  std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100) * 2);
  // n counts single samples, so each channel moves on 0.06 radians a pair, a tone of about 421 Hz.
  // The peak of 4000 stays far inside the 16-bit range.
  for (size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<int16_t>(4000 * std::sin(n * 0.03));
  // sf_writef_short counts pairs, not samples, hence the halving.
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
  sf_close(file);
}

TEST(ToolOutputs, AStillWithSoundIsHeldAndUnevenLengthsAreTold) {
  TempDir dir;
  kinema::testing::FilmSpec recipe;
  recipe.frames = {kinema::testing::NumberedPicture(128, 120, 5)};
  kinema::testing::WriteFile(dir / "ONE.VDT", kinema::testing::BuildSiv(recipe));
  ASSERT_EQ(RunTool({"export", "-q", dir / "ONE.VDT", dir / "still"}).exitCode, 0);
  WriteTone(dir / "four.wav", 4.0);
  // Added to the one picture already in the recipe, which makes 31.
  for (int i = 0; i < 30; ++i) recipe.frames.push_back(kinema::testing::NumberedPicture(128, 120, i));
  kinema::testing::WriteFile(dir / "TWO.VDT", kinema::testing::BuildSiv(recipe));  // 31 frames, 2.067 s

  struct Case {
    std::vector<std::string> args;
    const char* frameCount;
    // Looked for as a part of stderr, so other notes may stand beside it.
    const char* said;
  };
  // The times follow from the frame rate. Held at 15 a second, 4 s of sound needs 60 frames; 31
  // frames last 31 / 15 = 2.067 s, so 1.933 s of sound is cut. At interval 10 they run at 6 a
  // second for 31 / 6 = 5.167 s, which leaves 1.167 s silent.
  const Case cases[] = {
      {{"encode", dir / "still/frame-000000.png", "--audio", dir / "four.wav", "-o", dir / "S.VPK"},
       "\"frameCount\": 60,", "one picture, held for the sound's 4.000 s (60 frames)"},
      {{"encode", dir / "TWO.VDT", "--audio", dir / "four.wav", "-o", dir / "C.VDT"}, "\"frameCount\": 31,",
       "the sound (4.000 s) is longer than the pictures (2.067 s): its last 1.933 s were cut"},
      {{"encode", dir / "TWO.VDT", "--audio", dir / "four.wav", "--interval", "10", "-o", dir / "F.VDT"},
       "\"frameCount\": 31,", "the sound (4.000 s) is shorter than the pictures (5.167 s): the last 1.167 s are silence"},
      {{"encode", dir / "TWO.VDT", "--audio", dir / "four.wav", "--interval", "10", "-o", dir / "I.VDT"},
       "\"frameCount\": 31,", "--interval 10 shows the input's pictures one for one at 6 fps: the film lasts "
                              "0:00:05.167, the input 0:00:02.067"},
  };
  for (const Case& c : cases) {
    RunResult result = RunTool(c.args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    // The last argument is read as the output's path, so every case must end with its -o file.
    RunResult info = RunTool({"info", "--json", c.args[c.args.size() - 1]});
    // The comma that ends the expected text keeps 60 from matching 600.
    EXPECT_NE(info.out.find(c.frameCount), std::string::npos) << info.out;
    std::vector<std::string> quiet = c.args;
    // The same job runs again over the output it has just written, hence -y. With -q the notes
    // checked above must vanish as well, leaving stderr empty.
    quiet.insert(quiet.end(), {"-q", "-y"});
    RunResult silent = RunTool(quiet);
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_EQ(silent.err, "");
  }
}

}  // namespace
}  // namespace kinema::tools
