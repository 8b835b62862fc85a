// Every way a run ends leaves the player's outputs whole: the WAV's header
// matches its data, the trace ends with the sound board's shut-down, each
// capture is a whole PNG; and the exit code says how it ended. Also: films
// and settings files that are not regular files.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "film/png_file.h"
#include "host/endings.h"
#include "support/films.h"
#include "support/run.h"
#include "support/wav_files.h"
#include "support/xvfb.h"

namespace kinema {
namespace {

using testing::Bytes;
using testing::ExpectWholeWav;
using testing::FileBytes;
using testing::TempDir;

std::string ReadText(const std::string& path) {
  Bytes bytes = std::filesystem::exists(path) ? testing::ReadFile(path) : Bytes{};
  return {bytes.begin(), bytes.end()};
}

// The trace ends in whole lines, after the sound board was handed back: the
// FIFO stopped (A468 <- 0), the board's vector restored, the interrupts on.
void ExpectTraceEndsWithTheBoardsShutDown(const std::string& path) {
  SCOPED_TRACE(path);
  std::string trace = ReadText(path);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  size_t stop = trace.rfind("out A468 00\n");
  ASSERT_NE(stop, std::string::npos) << trace.substr(trace.size() - std::min<size_t>(trace.size(), 400));
  std::string after = trace.substr(stop);
  EXPECT_NE(after.find("setvec"), std::string::npos);
  EXPECT_NE(after.find("sti\n"), std::string::npos);
  EXPECT_EQ(after.find("irq"), std::string::npos);  // nothing of the board after it
}

// Every capture is a whole PNG, numbered without a gap.
int ExpectWholeCaptures(const std::string& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++count;
  }
  for (int n = 1; n <= count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%06d.png", n);
    machine::ScreenImage image;
    EXPECT_TRUE(film::ReadPng(dir + name, image)) << dir + name;
  }
  return count;
}

// A film with sound that plays on and on (/R): linear PCM at 44.1 kHz.
std::string WriteSoundFilm(const TempDir& dir) {
  testing::FilmSpec spec;
  spec.audioFormat = 513;
  spec.audioBytes = 5880;
  for (int n = 0; n < 8; ++n) {
    spec.frames.push_back(testing::NumberedPicture(128, 120, n));
    Bytes sound;
    for (uint32_t i = 0; i < spec.audioBytes; i += 2) testing::PutBigEndian16(sound, static_cast<uint16_t>(i * 37 + n));
    spec.audio.push_back(sound);
  }
  std::string path = dir / "SOUND.VDT";
  testing::WriteFile(path, testing::BuildSiv(spec));
  return path;
}

// build/kinema in the background, its standard error in `errPath`.
struct Child {
  pid_t pid = -1;
  int Wait(int timeoutMs) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      if (done < 0 || std::chrono::steady_clock::now() > giveUp) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Child() {
    if (pid > 0) Wait(1);
  }
};

Child Spawn(const std::string& program, const std::vector<std::string>& args, std::map<std::string, std::string> env,
            const std::string& errPath, long fileSizeLimit = 0) {
  std::vector<std::string> strings = testing::HeadlessEnvironment(env);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (fileSizeLimit > 0) {
      // A file that may grow no further: the program itself ignores SIGXFSZ,
      // so its writes fail with EFBIG, as on a full disk.
      rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv = testing::Pointers(argStrings), envp = testing::Pointers(strings);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

Child SpawnPlayer(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                  const std::string& errPath, long fileSizeLimit = 0) {
  return Spawn(KINEMA_BINARY, args, std::move(env), errPath, fileSizeLimit);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// ---- the endings of a headless run, with every sink on ----

struct SignalCase {
  int signal;
  const char* name;
};

class SignalEnding : public ::testing::TestWithParam<SignalCase> {};

// A signal during play (realtime, so that it plays long enough) leads the
// player out through its quit path: the sound board handed back in the
// trace, the WAV closed with its sizes, the captures whole; exit 128 + N.
TEST_P(SignalEnding, LeadsOutThroughTheQuitPathWithEveryOutputWhole) {
  TempDir dir;
  std::string film = WriteSoundFilm(dir);
  Child player = SpawnPlayer({"/K", "/R", film},
                             {{"KINEMA_CLOCK", "realtime"},
                              {"KINEMA_AUDIO", "wav:" + (dir / "sound.wav")},
                              {"KINEMA_TRACE", dir / "trace.txt"},
                              {"KINEMA_CAPTURE", dir / "captures"},
                              {"KINEMA_INI", dir / "none.ini"}},
                             dir / "err");
  // Playing: the sound has reached the file (it is written in 64 KiB pieces).
  ASSERT_TRUE(WaitFor([&] { return FileBytes(dir / "sound.wav") > 100'000; })) << ReadText(dir / "err");
  kill(player.pid, GetParam().signal);
  EXPECT_EQ(player.Wait(20000), 128 + GetParam().signal) << ReadText(dir / "err");
  ExpectWholeWav(dir / "sound.wav");
  EXPECT_GT(FileBytes(dir / "sound.wav"), 100'000u);
  ExpectTraceEndsWithTheBoardsShutDown(dir / "trace.txt");
  EXPECT_GE(ExpectWholeCaptures(dir / "captures"), 2);
}

INSTANTIATE_TEST_SUITE_P(EveryEndingSignal, SignalEnding,
                         ::testing::Values(SignalCase{SIGINT, "INT"}, SignalCase{SIGTERM, "TERM"},
                                           SignalCase{SIGHUP, "HUP"}, SignalCase{SIGQUIT, "QUIT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key script used up (here empty): each wait for a key that nothing else
// can end is given ESC, so the display test, which waits twice, ends by
// itself with exit code 0, every output whole.
TEST(KeyScriptUsedUpEnding, LeavesEveryOutputWhole) {
  TempDir dir;
  testing::RunResult run = testing::RunPlayer({"/TEST"}, {{"KINEMA_CLOCK", "fast"},
                                                          {"KINEMA_AUDIO", "wav:" + (dir / "sound.wav")},
                                                          {"KINEMA_TRACE", dir / "trace.txt"},
                                                          {"KINEMA_CAPTURE", dir / "captures"},
                                                          {"KINEMA_INI", dir / "none.ini"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("the key script has ended and the program waits for a key: giving it ESC"),
            std::string::npos)
      << run.err;
  ExpectWholeWav(dir / "sound.wav");
  std::string trace = ReadText(dir / "trace.txt");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  ExpectWholeCaptures(dir / "captures");
}

// ---- a full disk under each sink ----

struct FullDiskCase {
  const char* sink;
  const char* variable;
  const char* value;  // under the scratch directory
  const char* named;  // what the message names
  long limit;         // the bytes a file may hold
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// The first write that fails stops the run through the quit path, with one
// message that names the output and exit code 4; a WAV still has a header
// that matches what reached it, a capture that failed is not left half.
TEST_P(FullDisk, StopsAtTheFirstFailedWriteWithOneMessageAndExitCode4) {
  TempDir dir;
  std::string film = WriteSoundFilm(dir);
  std::string value = dir / GetParam().value;
  std::map<std::string, std::string> env = {{"KINEMA_CLOCK", "fast"}, {"KINEMA_INI", dir / "none.ini"}};
  env[GetParam().variable] = std::string(GetParam().variable) == "KINEMA_AUDIO" ? "wav:" + value : value;
  const long kLimit = GetParam().limit;
  Child player = SpawnPlayer({"/K", "/R", film}, env, dir / "err", kLimit);
  EXPECT_EQ(player.Wait(60000), host::kOutputFailedExitCode);
  std::string err = ReadText(dir / "err");
  EXPECT_NE(err.find(dir / GetParam().named), std::string::npos) << err;
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  size_t lines = 0;
  for (char c : err) lines += c == '\n';
  EXPECT_LE(lines, std::string(GetParam().sink) == "capture" ? 2u : 1u) << err;  // and the count of captures
  if (std::string(GetParam().sink) == "wav") {
    ExpectWholeWav(value);
    EXPECT_LE(FileBytes(value), static_cast<uint64_t>(kLimit));
  }
  if (std::string(GetParam().sink) == "capture") ExpectWholeCaptures(value);
}

INSTANTIATE_TEST_SUITE_P(EverySink, FullDisk,
                         ::testing::Values(FullDiskCase{"wav", "KINEMA_AUDIO", "sound.wav", "sound.wav", 200'000},
                                           FullDiskCase{"trace", "KINEMA_TRACE", "trace.txt", "trace.txt", 200'000},
                                           // a capture is some kilobytes
                                           FullDiskCase{"capture", "KINEMA_CAPTURE", "captures", "captures/screen-", 1'000}),
                         [](const auto& info) { return std::string(info.param.sink); });

#ifdef KINEMA_TOOL_BINARY
// The tools on a full disk: the first failed write ends the export with one
// message that names the output as given, nothing of it is left, exit 1.
TEST(ToolsOnAFullDisk, StopAtTheFirstFailedWriteAndLeaveNothing) {
  TempDir dir;
  std::string film = WriteSoundFilm(dir);
  struct Case {
    const char* out;
    long limit;  // a PNG is about 1.3 kB, the sound 47 kB
  };
  for (Case c : {Case{"frames/", 512}, Case{"frames/", 20'000}, Case{"sound.wav", 20'000}}) {
    const std::string out = c.out;
    SCOPED_TRACE(out + " " + std::to_string(c.limit));
    Child tool = Spawn(KINEMA_TOOL_BINARY, {"export", "-q", film, dir / out}, {}, dir / "err", c.limit);
    EXPECT_EQ(tool.Wait(60000), 1);
    std::string err = ReadText(dir / "err");
    EXPECT_NE(err.find(dir / out), std::string::npos) << err;
    EXPECT_EQ(err.find(".part"), std::string::npos) << err;
    EXPECT_EQ(err.find("libpng"), std::string::npos) << err;
    size_t lines = 0;
    for (char c : err) lines += c == '\n';
    EXPECT_EQ(lines, 1u) << err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"SOUND.VDT", "err"}));
  }
}
#endif

// ---- files that are not regular files ----

struct NotAFileCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // the path of the thing
};

std::string MakeFifo(const TempDir& dir, const std::string& name) {
  std::string path = dir / name;
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
}

class NotARegularFile : public ::testing::TestWithParam<NotAFileCase> {};

// Named as a film (any kind's extension), a FIFO, a device or a directory is
// not found, at once; the tools refuse it with exit code 1.
TEST_P(NotARegularFile, AsAFilmIsNotFoundAtOnce) {
  TempDir dir;
  std::string path = GetParam().make(dir);
  if (path.empty()) GTEST_SKIP();
  auto start = std::chrono::steady_clock::now();
  testing::RunResult run = testing::RunPlayer({path}, {{"KINEMA_INI", dir / "none.ini"}});
  EXPECT_EQ(run.exitCode, 255) << run.err;
  EXPECT_NE(run.out.find(path), std::string::npos) << run.out;  // the not-found message names it
#ifdef KINEMA_TOOL_BINARY
  for (std::vector<std::string> args : {std::vector<std::string>{"info", path},
                                        std::vector<std::string>{"export", path, dir / "out.wav"}}) {
    testing::RunResult tool = testing::RunTool(args);
    EXPECT_EQ(tool.exitCode, 1) << args[0] << ": " << tool.err;
    EXPECT_NE(tool.err.find("not a regular file"), std::string::npos) << tool.err;
  }
#endif
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// As the settings file: KINEMA_INI naming one is a bad host setting (exit 2,
// before the film is looked at); beside the program it would be ignored with a
// warning (the settings reader's own test).
TEST_P(NotARegularFile, AsKinemaIniIsABadHostSetting) {
  TempDir dir;
  std::string path = GetParam().make(dir);
  if (path.empty()) GTEST_SKIP();
  testing::RunResult run = testing::RunPlayer({"/I", dir / "NONE.VDT"}, {{"KINEMA_INI", path}});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("KINEMA_INI=" + path + " is not a regular file"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    FifosDevicesDirectories, NotARegularFile,
    ::testing::Values(NotAFileCase{"Fifo", [](const TempDir& d) { return MakeFifo(d, "FIFO.VPK"); }},
                      NotAFileCase{"DevZero", [](const TempDir& d) {
                                     std::string link = d / "ZERO.VDT";  // the kind comes from the name
                                     return symlink("/dev/zero", link.c_str()) == 0 ? link : std::string();
                                   }},
                      NotAFileCase{"DevNull", [](const TempDir& d) {
                                     std::string link = d / "NULL.SVX";
                                     return symlink("/dev/null", link.c_str()) == 0 ? link : std::string();
                                   }},
                      NotAFileCase{"Directory", [](const TempDir& d) {
                                     std::string path = d / "FOLDER.V16";
                                     return std::filesystem::create_directory(path) ? path : std::string();
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the display lost under the player ----

// Xvfb killed under the player, at the poster and in play: a message, the
// player's quit path (the board handed back), the WAV whole, exit code 0 as
// after a closed window.
TEST(DisplayLost, EndsLikeAClosedWindowWithEveryOutputWhole) {
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "in play" : "at the poster");
    auto display = std::make_unique<testing::VirtualDisplay>();
    if (!display->ok()) GTEST_SKIP() << "Xvfb cannot start here";
    if (!testing::RunOnDisplay(*display, {"xdotool", "version"})) GTEST_SKIP() << "no xdotool here";
    TempDir dir;
    std::string film = WriteSoundFilm(dir);
    std::vector<std::string> args = {"/R", film};
    if (playing) args.insert(args.begin(), "/K");
    Child player = SpawnPlayer(args,
                               {{"DISPLAY", display->name()},
                                {"SDL_VIDEODRIVER", "x11"},
                                {"KINEMA_VIDEO", "window"},
                                {"KINEMA_CLOCK", "realtime"},
                                {"KINEMA_AUDIO", "wav:" + (dir / "sound.wav")},
                                {"KINEMA_TRACE", dir / "trace.txt"},
                                {"KINEMA_INI", dir / "none.ini"},
                                {"ASAN_OPTIONS", "detect_leaks=0"}},
                               dir / "err");
    ASSERT_NE(testing::FindWindow(*display, "KINEMA"), 0u);
    if (playing) {
      ASSERT_TRUE(WaitFor([&] { return FileBytes(dir / "sound.wav") > 100'000; })) << ReadText(dir / "err");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    display.reset();  // the X server goes
    EXPECT_EQ(player.Wait(20000), 0) << ReadText(dir / "err");
    EXPECT_NE(ReadText(dir / "err").find("connection to the display was lost"), std::string::npos)
        << ReadText(dir / "err");
    ExpectWholeWav(dir / "sound.wav");
    if (playing) ExpectTraceEndsWithTheBoardsShutDown(dir / "trace.txt");
    std::string trace = ReadText(dir / "trace.txt");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
  }
}

}  // namespace
}  // namespace kinema

// Last: Xlib's macros (None, Bool, Status) would meet GoogleTest's names.
#include <X11/Xlib.h>

namespace kinema {
namespace {

// Whether a window manager runs on the display: one that has taken over sets
// _NET_SUPPORTING_WM_CHECK on the root window (the window it answers through).
bool WindowManagerRunning(const testing::VirtualDisplay& display) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  auto getProperty = reinterpret_cast<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                              unsigned long*, unsigned long*, unsigned char**)>(
      dlsym(x11, "XGetWindowProperty"));
  auto freeData = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  bool running = false;
  if (openDisplay && internAtom && getProperty && freeData && closeDisplay) {
    if (Display* x = openDisplay(display.name().c_str())) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (getProperty(x, DefaultRootWindow(x), internAtom(x, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                      AnyPropertyType, &type, &format, &items, &after, &data) == Success) {
        running = type != 0 && items == 1;
      }
      if (data != nullptr) freeData(data);
      closeDisplay(x);
    }
  }
  return running;
}

// Closed by a window manager again and again, at the poster and in play,
// with the sound device on: every run ends at once with exit code 0 and no X
// error (a wake-up event for the closing window once raced its destruction).
TEST(WindowManagerClose, EndsCleanlyEveryTime) {
  auto display = std::make_unique<testing::VirtualDisplay>();
  if (!display->ok()) GTEST_SKIP() << "Xvfb cannot start here";
  if (!testing::RunOnDisplay(*display, {"xdotool", "version"})) GTEST_SKIP() << "no xdotool here";
  TempDir dir;
  pid_t manager = testing::SpawnOnDisplay(*display, {"openbox"}, {}, "", "", dir / "openbox.err");
  // A close sent before the window manager has taken over the display would
  // reach nobody: wait until it has (a loaded machine may take long to start it).
  int status = 0;
  bool ended = manager <= 0;
  ASSERT_TRUE(WaitFor([&] {
    ended = ended || waitpid(manager, &status, WNOHANG) == manager;
    return ended || WindowManagerRunning(*display);
  }, 60000)) << "openbox did not take over the display: " << ReadText(dir / "openbox.err");
  if (ended) GTEST_SKIP() << "no openbox here";
  std::string film = WriteSoundFilm(dir);
  constexpr int kCloses = 30;
  for (int i = 0; i < kCloses; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::string> args = {"/R", film};
    if (i % 2 == 1) args.insert(args.begin(), "/K");
    Child player = SpawnPlayer(args,
                               {{"DISPLAY", display->name()},
                                {"SDL_VIDEODRIVER", "x11"},
                                {"SDL_AUDIODRIVER", "dummy"},
                                {"KINEMA_VIDEO", "window"},
                                {"KINEMA_AUDIO", "device"},
                                {"KINEMA_CLOCK", "realtime"},
                                {"KINEMA_INI", dir / "none.ini"},
                                {"ASAN_OPTIONS", "detect_leaks=0"}},
                               dir / "err");
    // xdotool's search can fail on a window of the window manager's that goes
    // while it looks (the frame of the run before): it looks again.
    unsigned long window = 0;
    for (int attempt = 0; attempt < 3 && window == 0; ++attempt) window = testing::FindWindow(*display, "KINEMA");
    ASSERT_NE(window, 0u) << "exit code " << player.Wait(1) << ": " << ReadText(dir / "err");
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * (i % 5)));
    ASSERT_TRUE(testing::RequestCloseThroughWindowManager(*display, window));
    EXPECT_EQ(player.Wait(20000), 0) << ReadText(dir / "err");
    EXPECT_EQ(ReadText(dir / "err").find("X Error"), std::string::npos) << ReadText(dir / "err");
  }
  kill(manager, SIGTERM);
  testing::WaitChild(manager, 5000);
}

}  // namespace
}  // namespace kinema
