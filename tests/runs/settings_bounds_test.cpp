// The settings file is bounded, however large it is: no more than a settings
// file's worth (64 KB) is read, a larger one is said once and its settings
// are passed over (the defaults kept) within a few MB of memory, a line that
// sets nothing is quoted only by its start, and the Shift-JIS copy of a UTF-8
// file is a file without a name that nothing outlives, SIGKILL included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/films.h"
#include "support/run.h"

namespace kinema {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

// A run of the player to its end: its exit code, what it said on standard
// error and the most memory it held (resident kilobytes).
struct MeasuredRun {
  int exitCode = -1;
  std::string err;
  long peakKilobytes = 0;
};

MeasuredRun RunMeasured(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> envStrings = testing::HeadlessEnvironment(env);
  std::vector<char*> envp = testing::Pointers(envStrings);
  std::vector<std::string> all = {KINEMA_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = testing::Pointers(all);
  int errPipe[2];
  if (pipe(errPipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(errPipe[1]);
  MeasuredRun run;
  char buffer[65536];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<size_t>(n));
  close(errPipe[0]);
  int status = 0;
  rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

// A sparse file of `bytes` NULs.
void WriteSparse(const std::string& path, uint64_t bytes) {
  testing::WriteFile(path, {});
  fs::resize_file(path, bytes);
}

Bytes Film() {
  return testing::BuildSiv(testing::SpecWith([](testing::FilmSpec& s) {
    s.frames = {testing::NumberedPicture(128, 120, 0)};
  }));
}

// 300 MB and 4 GiB of NULs, and a file just over 64 KB, are said once and
// passed over, in no more memory than a small settings file takes; 64 KB
// exactly is a settings file still.
TEST(SettingsBounds, AFileLargerThanASettingsFileIsPassedOverInAFewMegabytes) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", Film());
  testing::WriteText(dir / "small.ini", "BitBlt=1\n");
  WriteSparse(dir / "300mb.ini", 300'000'000);
  WriteSparse(dir / "4gib.ini", uint64_t{4} << 30);
  // A UTF-8 file just over the bound, which would otherwise be copied.
  std::string over = "早送り=60\n";
  over.resize(65537, ';');
  testing::WriteText(dir / "over.ini", over);
  std::string bound = "拡大再生=4\n";
  bound.resize(65536, ' ');
  testing::WriteText(dir / "bound.ini", bound);

  const MeasuredRun small = RunMeasured({"/I", dir / "A.VDT"}, {{"KINEMA_INI", dir / "small.ini"}});
  ASSERT_EQ(small.exitCode, 0) << small.err;
  EXPECT_EQ(small.err, "");
  for (const char* name : {"300mb.ini", "4gib.ini", "over.ini"}) {
    SCOPED_TRACE(name);
    const MeasuredRun large = RunMeasured({"/I", dir / "A.VDT"}, {{"KINEMA_INI", dir / name}});
    EXPECT_EQ(large.exitCode, 0) << large.err;
    EXPECT_EQ(large.err, "kinema: " + (dir / name) +
                             " is larger than a settings file can be (64 KB); its settings are ignored\n");
    EXPECT_LT(large.peakKilobytes, small.peakKilobytes + 4096) << small.peakKilobytes;
  }
  // 64 KB is a settings file still: read without a warning.
  const MeasuredRun atBound = RunMeasured({"/I", dir / "A.VDT"}, {{"KINEMA_INI", dir / "bound.ini"}});
  EXPECT_EQ(atBound.exitCode, 0);
  EXPECT_EQ(atBound.err.find("larger than"), std::string::npos) << atBound.err;
}

// A line that sets nothing is quoted by its first 40 characters: a line of
// 60,000 is said in a line of its own, not 60,000 characters long.
TEST(SettingsBounds, ALineThatSetsNothingIsQuotedByItsStart) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", Film());
  std::string text = "音量=3\n" + std::string(60000, 'x') + "\n" + std::string(30, 'y') + "\n" + std::string(45, 'z') +
                     "\n" + "あ" + std::string(50, 'w') + "\n";
  testing::WriteText(dir / "K.INI", text);
  const MeasuredRun run = RunMeasured({"/I", dir / "A.VDT"}, {{"KINEMA_INI", dir / "K.INI"}});
  EXPECT_EQ(run.exitCode, 0);
  const std::string file = "kinema: " + (dir / "K.INI");
  EXPECT_EQ(run.err, file + ":1: \"音量=3\" sets nothing the player knows\n" +  //
                         file + ":2: \"" + std::string(40, 'x') + "…\" sets nothing the player knows\n" +
                         file + ":3: \"" + std::string(30, 'y') + "\" sets nothing the player knows\n" +
                         file + ":4: \"" + std::string(40, 'z') + "…\" sets nothing the player knows\n" +
                         file + ":5: \"あ" + std::string(39, 'w') + "…\" sets nothing the player knows\n");
}

// The Shift-JIS copy of a UTF-8 settings file has no name: while the player
// shows the poster it holds it only by a descriptor, and SIGKILL then leaves
// nothing in the temporary folder.
TEST(SettingsBounds, TheShiftJisCopyHasNoNameThatAKillLeaves) {
  TempDir dir;
  testing::WriteFile(dir / "A.VDT", Film());
  testing::WriteText(dir / "U.INI", "拡大再生=4\n");
  fs::create_directory(dir / "tmp");
  std::vector<std::string> envStrings = testing::HeadlessEnvironment(
      {{"KINEMA_INI", dir / "U.INI"}, {"TMPDIR", dir / "tmp"}, {"KINEMA_CLOCK", "realtime"}, {"KINEMA_KEYS", "600s:ESC"}});
  std::vector<char*> envp = testing::Pointers(envStrings);
  std::vector<std::string> all = {KINEMA_BINARY, dir / "A.VDT"};
  std::vector<char*> argv = testing::Pointers(all);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The copy, seen among the player's descriptors.
  bool held = false;
  for (int wait = 0; wait < 400 && !held; ++wait) {
    std::error_code code;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", code)) {
      held = held || fs::read_symlink(fd.path(), code).string().find("kinema-ini") != std::string::npos;
    }
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(held);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace kinema
