// build/kinema for a person: its sound on the sound device as in its WAV
// capture, and its window on a virtual X display (Xvfb): the picture, the keys
// typed at it, its title and overlay, and closing it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "film/png_file.h"
#include "film/wav_file.h"
#include "host/window_host.h"
#include "machine/keyboard_bios.h"
#include "support/films.h"
#include "support/run.h"
#include "support/wav_files.h"
#include "support/xvfb.h"

namespace kinema::host {
namespace {

using testing::Bytes;
using testing::ExpectSameSoundAfterSilence;

// The whole player on SDL's disk driver: every byte that the board's FIFO let
// out reaches the device, attenuated as the WAV capture of the same run is,
// in order, with nothing before it and only silence after it.
TEST(SoundDevice, ThePlayersSoundOnTheDeviceIsItsWavCapture) {
  testing::TempDir dir;
  testing::FilmSpec spec;
  spec.audioBytes = 520;
  for (int i = 0; i < 20; ++i) {
    spec.frames.push_back(testing::LiteralVpkStream(testing::NumberedPicture(128, 120, i)));
    Bytes sound(520);
    for (size_t j = 0; j < sound.size(); ++j) sound[j] = static_cast<uint8_t>((j / 6 + i) % 2 ? 0x77 : 0x99);
    spec.audio.push_back(sound);
  }
  testing::WriteFile(dir / "TONE.VPK", testing::BuildVpk(spec));
  std::map<std::string, std::string> env = {{"KINEMA_CLOCK", "fast"}, {"KINEMA_INI", dir / "none.ini"}};
  env["KINEMA_AUDIO"] = "wav:" + (dir / "capture.wav");
  ASSERT_EQ(testing::RunPlayer({"/K", "/V12", dir / "TONE.VPK"}, env).exitCode, 0);
  env["KINEMA_AUDIO"] = "device";
  env["SDL_AUDIODRIVER"] = "disk";
  env["SDL_DISKAUDIOFILE"] = dir / "played.raw";
  env["SDL_DISKAUDIODELAY"] = "15";  // a buffer's time: the device takes sound as a card would
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  testing::RunResult run = testing::RunPlayer({"/K", "/V12", dir / "TONE.VPK"}, env);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  SF_INFO info{};
  SNDFILE* wav = sf_open((dir / "capture.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(wav, nullptr);
  EXPECT_EQ(info.channels, 2);
  std::vector<int16_t> captured(static_cast<size_t>(info.frames) * 2);
  ASSERT_EQ(sf_readf_short(wav, captured.data(), info.frames), info.frames);
  sf_close(wav);
  ASSERT_GT(captured.size(), 44100u);  // the board played more than its silence
  EXPECT_TRUE(std::any_of(captured.begin(), captured.end(), [](int16_t v) { return v != 0; }));

  // The board's sound begins with the silence of its flushed FIFO, and the
  // device may play a little silence of its own while it opens: both are
  // left out of the comparison.
  Bytes played = testing::ReadFile(dir / "played.raw");
  ExpectSameSoundAfterSilence(captured, played);
}

// A sound device that cannot be opened is said in the player's one line, with
// nothing of the sound library's own before it.
TEST(SoundDevice, NoSoundDeviceIsSaidInOneLine) {
  testing::TempDir dir;
  testing::FilmSpec spec;
  spec.audioBytes = 520;
  spec.frames.assign(3, testing::SolidPicture(128, 120, 0x8420));
  testing::WriteFile(dir / "S.VDT", testing::BuildSiv(spec));
  testing::RunResult run = testing::RunPlayer(
      {"/K", dir / "S.VDT"}, {{"KINEMA_AUDIO", "device"}, {"KINEMA_VIDEO", "none"}, {"KINEMA_CLOCK", "fast"},
                              {"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "kinema-no-such-device"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
  ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("playing without sound\n"), std::string::npos) << run.err;
}

// ---- under a virtual X display ----

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<testing::VirtualDisplay>();
    if (!display_->ok()) {
      GTEST_SKIP() << "Xvfb cannot start here";
    }
    if (!testing::RunOnDisplay(*display_, {"xdotool", "version"})) {
      GTEST_SKIP() << "no xdotool here to type at the window";
    }
    setenv("DISPLAY", display_->name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override { SDL_Quit(); }
  std::unique_ptr<testing::VirtualDisplay> display_;
};

machine::ScreenImage RowPattern(int width, int height) {
  machine::ScreenImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(y & 1 ? 240 : 16);  // neighbouring lines far apart
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>(x * 255 / width);
    }
  }
  return image;
}

// The window's pixels against the screen image scaled as a PC-98 monitor
// shows it: 640 x 480 one to one; 640 x 400 with each line 1.2 times as tall,
// lines whole where they do not meet a neighbour, and where they meet, a blend
// of the two.
void ExpectShownAsMonitor(const machine::ScreenImage& screen, const machine::ScreenImage& window) {
  ASSERT_EQ(window.width, 640);
  ASSERT_EQ(window.height, 480);
  int blended = 0;
  for (int y = 0; y < 480; ++y) {
    double top = y * screen.height / 480.0, bottom = (y + 1) * screen.height / 480.0;
    int first = static_cast<int>(top), last = std::min(static_cast<int>(std::ceil(bottom)) - 1, screen.height - 1);
    for (int x = 0; x < 640; x += 7) {
      const uint8_t* got = &window.rgb[(static_cast<size_t>(y) * 640 + x) * 3];
      for (int c = 0; c < 3; ++c) {
        int low = 255, high = 0;
        for (int sy = std::max(first - 1, 0); sy <= std::min(last + 1, screen.height - 1); ++sy) {
          if (first == last && sy != first) continue;  // a whole line: exactly it
          int v = screen.rgb[(static_cast<size_t>(sy) * 640 + x) * 3 + c];
          low = std::min(low, v);
          high = std::max(high, v);
        }
        ASSERT_GE(got[c] + 2, low) << "x " << x << " y " << y << " channel " << c;
        ASSERT_LE(got[c], high + 2) << "x " << x << " y " << y << " channel " << c;
      }
    }
    if (first != last) ++blended;
  }
  EXPECT_EQ(blended, screen.height == 400 ? 320 : 0);  // rows of the window that two lines share
}

// Both ways of drawing: by the CPU into the window's pixels (what a virtual
// display gets), and through a renderer (OpenGL, as with a graphics card).
TEST_F(WindowTest, ShowsBothModesAsA4By3Monitor) {
  for (const char* renderer : {"", "opengl"}) {
    SCOPED_TRACE(renderer);
    if (*renderer != '\0') SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
    HostSettings settings;
    settings.video = VideoOutput::Window;
    WindowHost host(settings, "KINEMA - MODES.VPK");
    Status opened = host.Open();
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    unsigned long xid = testing::FindWindow(*display_, "KINEMA - MODES.VPK");
    ASSERT_NE(xid, 0u);
    for (int height : {480, 400}) {
      SCOPED_TRACE(height);
      machine::ScreenImage screen = RowPattern(640, height);
      host.window()->Show(screen);
      ExpectShownAsMonitor(screen, host.window()->ReadBack());
      machine::ScreenImage seen;
      ASSERT_TRUE(testing::CaptureWindow(*display_, xid, seen));
      ExpectShownAsMonitor(screen, seen);
    }
    // A new frame that changes only a part of the screen.
    machine::ScreenImage screen = RowPattern(640, 400);
    for (int y = 100; y < 220; ++y) {
      for (int x = 256; x < 384; ++x) screen.rgb[(static_cast<size_t>(y) * 640 + x) * 3 + 1] ^= 0x55;
    }
    host.window()->Show(screen);
    machine::ScreenImage seen;
    ASSERT_TRUE(testing::CaptureWindow(*display_, xid, seen));
    ExpectShownAsMonitor(screen, seen);
    (void)host.Finish();
  }
}

// Keys typed at the window arrive as PC-98 scan codes; the host's own keys
// (F12 screenshot, Alt+Return full screen) do not; closing the window gives
// the machine ESC from then on, and waits no longer wait.
TEST_F(WindowTest, TypedKeysReachTheMachineAndClosingLeadsOut) {
  testing::TempDir dir;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);

  HostSettings settings;
  settings.video = VideoOutput::Window;
  settings.machine.clock = machine::ClockMode::Realtime;
  WindowHost host(settings, "KINEMA - KEYS.VPK");
  Status opened = host.Open();
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  machine::Machine pc(settings.machine, host);
  machine::ScreenImage screen = RowPattern(640, 480);
  host.window()->Show(screen);
  unsigned long xid = testing::FindWindow(*display_, "KINEMA - KEYS.VPK");
  ASSERT_NE(xid, 0u);
  ASSERT_TRUE(testing::RunOnDisplay(*display_, {"xdotool", "windowfocus", "--sync", std::to_string(xid)}));
  pid_t typing = testing::SpawnOnDisplay(
      *display_, {"xdotool", "key", "--delay", "30", "Up", "KP_8", "8", "F12", "alt+Return", "Prior", "Next",
                  "KP_Decimal", "Escape", "Return"});

  std::vector<uint8_t> scans;
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (scans.size() < 8 && std::chrono::steady_clock::now() < giveUp) {
    if (pc.keyboard().KeyWaiting()) {
      scans.push_back(static_cast<uint8_t>(pc.keyboard().Call(0).ax >> 8));
    } else {
      pc.AdvanceClockTo(host.WaitUntil(pc, machine::kNever));
    }
  }
  EXPECT_EQ(testing::WaitChild(typing, 10000), 0);
  EXPECT_EQ(scans, (std::vector<uint8_t>{0x3A, 0x43, 0x43, 0x36, 0x37, 0x50, 0x00, 0x1C}));
  machine::ScreenImage saved;
  EXPECT_TRUE(ReadPng(dir / "kinema-screenshot-0001.png", saved));
  EXPECT_EQ(saved, screen);

  ASSERT_TRUE(testing::RequestClose(*display_, xid));
  giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!host.closed() && std::chrono::steady_clock::now() < giveUp) {
    pc.AdvanceClockTo(host.WaitUntil(pc, pc.now() + 1'000'000));
  }
  ASSERT_TRUE(host.closed());
  EXPECT_EQ(host.window(), nullptr);
  EXPECT_TRUE(host.MayBringKeys());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pc.keyboard().Call(0).ax >> 8, 0x00);  // ESC, at once, every time
  }
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(host.WaitUntil(pc, pc.now() + 60'000'000'000), pc.now() + 60'000'000'000);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_TRUE(host.Finish().ok());
  ASSERT_EQ(chdir(previous), 0);
}

// An ordinary keyboard without a keypad, as on a 105-key PC or a laptop.
bool UseOrdinaryLayout(const testing::VirtualDisplay& display) {
  return testing::RunOnDisplay(display, {"setxkbmap", "-model", "pc105", "-layout", "us"});
}

// Every named action and every key the player reads has a key of the main
// keyboard: typed there, each gives its PC-98 scan code.
TEST_F(WindowTest, EveryPlayerKeyIsOnAnOrdinaryKeyboard) {
  if (!UseOrdinaryLayout(*display_)) GTEST_SKIP() << "no setxkbmap here";
  HostSettings settings;
  settings.video = VideoOutput::Window;
  settings.machine.clock = machine::ClockMode::Realtime;
  WindowHost host(settings, "KINEMA - LAYOUT.VDT");
  Status opened = host.Open();
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  machine::Machine pc(settings.machine, host);
  host.window()->Show(RowPattern(640, 400));
  unsigned long xid = testing::FindWindow(*display_, "KINEMA - LAYOUT.VDT");
  ASSERT_NE(xid, 0u);
  ASSERT_TRUE(testing::RunOnDisplay(*display_, {"xdotool", "windowfocus", "--sync", std::to_string(xid)}));
  struct Typed {
    const char* key;
    uint8_t scan;  // fastForward ... volumeDown as the default KeyMap has them, then the fixed keys
  } typed[] = {
      {"8", 0x43},      {"Left", 0x3B}, {"space", 0x34}, {"0", 0x4E}, {"minus", 0x4F},
      {"equal", 0x50},  {"Up", 0x3A},   {"Down", 0x3D},  {"Prior", 0x36}, {"Next", 0x37},
      {"Escape", 0x00}, {"Return", 0x1C}, {"7", 0x42},   {"9", 0x44},  {"4", 0x46},
      {"5", 0x47},      {"6", 0x48},    {"1", 0x4A},     {"2", 0x4B},  {"3", 0x4C},
  };
  std::vector<std::string> command = {"xdotool", "key", "--delay", "30"};
  std::vector<uint8_t> expected;
  for (const Typed& t : typed) {
    command.push_back(t.key);
    expected.push_back(t.scan);
  }
  pid_t typing = testing::SpawnOnDisplay(*display_, command);
  std::vector<uint8_t> scans;
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (scans.size() < expected.size() && std::chrono::steady_clock::now() < giveUp) {
    if (pc.keyboard().KeyWaiting()) {
      scans.push_back(static_cast<uint8_t>(pc.keyboard().Call(0).ax >> 8));
    } else {
      pc.AdvanceClockTo(host.WaitUntil(pc, pc.now() + 10'000'000));
    }
  }
  EXPECT_EQ(testing::WaitChild(typing, 10000), 0);
  EXPECT_EQ(scans, expected);
  EXPECT_TRUE(host.Finish().ok());
}

}  // namespace
}  // namespace kinema::host

namespace kinema::host {
namespace {

// build/kinema in a window on the virtual display, with its console and
// captures in a scratch directory.
class PlayerInWindow {
 public:
  PlayerInWindow(const testing::VirtualDisplay& display, const std::vector<std::string>& args,
                 std::map<std::string, std::string> env = {})
      : display_(display) {
    env.emplace("KINEMA_VIDEO", "window");
    env.emplace("KINEMA_AUDIO", "none");
    env.emplace("KINEMA_CLOCK", "realtime");
    env.emplace("KINEMA_CONSOLE", "sjis");
    env.emplace("KINEMA_CAPTURE", dir_.path());
    // The window's pixels are compared with the machine's screen: no overlay
    // unless a test asks for it.
    env.emplace("KINEMA_OVERLAY", "off");
    env.emplace("KINEMA_INI", dir_ / "none.ini");
    // The display libraries keep memory to the end on purpose; the player's
    // own memory is checked by the headless runs.
    env.emplace("ASAN_OPTIONS", "detect_leaks=0");
    std::vector<std::string> command = {KINEMA_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    auto spawned = std::chrono::steady_clock::now();
    pid_ = testing::SpawnOnDisplay(display, command, env, dir_.path(), dir_ / "out", dir_ / "err");
    xid_ = testing::FindWindow(display, "KINEMA");
    startup_ = std::chrono::steady_clock::now() - spawned;
    if (xid_ != 0) testing::RunOnDisplay(display, {"xdotool", "windowfocus", "--sync", std::to_string(xid_)});
  }
  ~PlayerInWindow() {
    if (pid_ > 0) Wait(1);
  }
  unsigned long window() const { return xid_; }
  // How long the player took from its start to its window being shown: how
  // fast this machine runs it now, a measure for how soon it may be expected
  // to end.
  std::chrono::steady_clock::duration startup() const { return startup_; }
  // When the player's process had ended, as the last Wait saw it.
  std::chrono::steady_clock::time_point endedAt() const { return endedAt_; }
  bool Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> command = {"xdotool", "key", "--delay", "40"};
    command.insert(command.end(), keys.begin(), keys.end());
    return testing::RunOnDisplay(display_, command);
  }
  // The n-th capture, once the player has written it whole.
  bool WaitForCapture(int n, machine::ScreenImage& image, int timeoutMs = 20000) {
    char name[32];
    std::snprintf(name, sizeof name, "screen-%06d.png", n);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < giveUp) {
      if (ReadPng(dir_ / name, image)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The exit code; the player's window is gone when it returns, so that the
  // next player's window is the one found.
  int Wait(int timeoutMs) {
    int code = testing::WaitChild(pid_, timeoutMs);
    endedAt_ = std::chrono::steady_clock::now();
    pid_ = -1;
    if (xid_ != 0) {
      EXPECT_TRUE(testing::WaitForWindowGone(display_, xid_));
    }
    return code;
  }
  std::string Out() const {
    Bytes bytes = testing::ReadFile(dir_ / "out");
    return {bytes.begin(), bytes.end()};
  }
  // What the player wrote on standard error, to tell why a run failed.
  std::string Err() const {
    Bytes bytes = std::filesystem::exists(dir_ / "err") ? testing::ReadFile(dir_ / "err") : Bytes{};
    return "standard error: \"" + std::string(bytes.begin(), bytes.end()) + "\"";
  }
  // The first F12 screenshot, saved in the player's directory.
  bool ReadScreenshot(machine::ScreenImage& image) const { return ReadPng(dir_ / "kinema-screenshot-0001.png", image); }
  bool HasCapture(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "screen-%06d.png", n);
    return std::filesystem::exists(dir_ / name);
  }

 private:
  const testing::VirtualDisplay& display_;
  testing::TempDir dir_;
  pid_t pid_ = -1;
  unsigned long xid_ = 0;
  std::chrono::steady_clock::duration startup_{};
  std::chrono::steady_clock::time_point endedAt_{};
};

const char kShowCursor[] = "\x1b[>5l";

// The hidden test mode: two keys bring the colour bars, which the window
// shows as the machine's own capture of that moment, scaled as a monitor
// would; the third key ends the program.
TEST_F(WindowTest, TheTestModesBarsInTheWindowAreTheMachinesScreen) {
  PlayerInWindow player(*display_, {"/TEST"});
  ASSERT_NE(player.window(), 0u);
  ASSERT_TRUE(player.Keys({"Return", "Return"}));
  machine::ScreenImage captured, seen;
  ASSERT_TRUE(player.WaitForCapture(1, captured));
  ASSERT_TRUE(testing::CaptureWindow(*display_, player.window(), seen));
  ExpectShownAsMonitor(captured, seen);
  EXPECT_EQ(captured.rgb[(100 * 640 + 95) * 3 + 2], 0);  // the yellow bar: a real picture, not black
  EXPECT_EQ(captured.rgb[(100 * 640 + 95) * 3], 255);
  ASSERT_TRUE(player.Keys({"space"}));
  EXPECT_EQ(player.Wait(20000), 0) << player.Err();
  std::string out = player.Out();
  EXPECT_NE(out.find("0x5b"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 5), kShowCursor);
}

// A film in the window: keys typed at it step the poster and zoom it, start
// and quit; what the window shows after each step is the machine's own
// capture of that moment.
TEST_F(WindowTest, KeysStepAndZoomThePosterAndTheWindowShowsEachPicture) {
  testing::TempDir films;
  testing::FilmSpec spec;
  spec.audioBytes = 520;
  for (int i = 0; i < 30; ++i) spec.frames.push_back(testing::LiteralVpkStream(testing::NumberedPicture(128, 120, i)));
  testing::WriteFile(films / "STEPS.VPK", testing::BuildVpk(spec));

  PlayerInWindow player(*display_, {films / "STEPS.VPK"});
  ASSERT_NE(player.window(), 0u);
  machine::ScreenImage poster, seen;
  ASSERT_TRUE(player.WaitForCapture(1, poster));
  ASSERT_TRUE(testing::CaptureWindow(*display_, player.window(), seen));
  ExpectShownAsMonitor(poster, seen);
  int capture = 1;
  for (const char* key : {"Up", "KP_8", "8"}) {  // zoom in; a frame on, twice (keypad and main row)
    SCOPED_TRACE(key);
    machine::ScreenImage before = poster;
    ASSERT_TRUE(player.Keys({key}));
    ASSERT_TRUE(player.WaitForCapture(++capture, poster));
    EXPECT_NE(poster, before);
    ASSERT_TRUE(testing::CaptureWindow(*display_, player.window(), seen));
    ExpectShownAsMonitor(poster, seen);
  }
  ASSERT_TRUE(player.Keys({"Return", "Escape"}));
  EXPECT_EQ(player.Wait(20000), 0) << player.Err();
}

// True once the window's title holds `part`, within ten seconds.
bool TitleHolds(const testing::VirtualDisplay& display, unsigned long window, const std::string& part) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string name;
  while (std::chrono::steady_clock::now() < giveUp) {
    name = testing::WindowName(display, window);
    if (name.find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "title \"" << name << "\" never held \"" << part << "\"";
  return false;
}

// A-B repeat set from the main keyboard: 0 marks A, - marks B and = turns it
// on, and from then on the film runs from A to B over and over.
TEST_F(WindowTest, AbRepeatIsSetAndRunsFromAnOrdinaryKeyboard) {
  if (!UseOrdinaryLayout(*display_)) GTEST_SKIP() << "no setxkbmap here";
  testing::TempDir films;
  testing::FilmSpec spec;
  for (int i = 0; i < 600; ++i) spec.frames.push_back(testing::NumberedPicture(128, 120, i + 33));
  testing::WriteFile(films / "AB.VDT", testing::BuildSiv(spec));
  PlayerInWindow player(*display_, {"/P0", "/K", films / "AB.VDT"});
  ASSERT_NE(player.window(), 0u);
  machine::ScreenImage image;
  ASSERT_TRUE(player.WaitForCapture(3, image));
  ASSERT_TRUE(player.Keys({"0"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_TRUE(player.Keys({"minus"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(player.Keys({"equal"}));
  EXPECT_TRUE(TitleHolds(*display_, player.window(), " - A-B on"));
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_TRUE(player.Keys({"Escape"}));
  EXPECT_EQ(player.Wait(20000), 0) << player.Err();

  std::vector<int> shown;
  for (int n = 1; player.HasCapture(n) && player.WaitForCapture(n, image, 1000); ++n) {
    const uint8_t* rgb = &image.rgb[3 * (static_cast<size_t>(144) * image.width + 260)];
    auto pixel = static_cast<uint16_t>((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | (rgb[2] >> 3));
    shown.push_back(testing::NumberOfScreenPixel(pixel) - 33);
  }
  // Straight on up to B, then back to A at each wrap, never past B again.
  std::vector<size_t> wraps;
  for (size_t i = 1; i < shown.size(); ++i) {
    if (shown[i] < shown[i - 1]) wraps.push_back(i);
  }
  ASSERT_GE(wraps.size(), 2u) << ::testing::PrintToString(shown);
  const int a = shown[wraps[0]], b = shown[wraps[0] - 1];
  EXPECT_LT(a, b);
  for (size_t i = wraps[0]; i < shown.size(); ++i) {
    EXPECT_GE(shown[i], a) << i;
    EXPECT_LE(shown[i], b) << i;
  }
  for (size_t wrap : wraps) EXPECT_EQ(shown[wrap], a);
}

// Several films in one window: the title says which of how many; Alt+Right
// and Alt+Left go to the next and the previous film and never reach the
// emulated keyboard; a film that ends is followed by the next.
TEST_F(WindowTest, SeveralFilmsPlayInOneWindowWithTheNextAndPreviousKeys) {
  testing::TempDir films;
  for (const char* name : {"ONE.VDT", "TWO.VDT", "THREE.VDT"}) {
    testing::FilmSpec spec;
    for (int i = 0; i < 30; ++i) spec.frames.push_back(testing::NumberedPicture(128, 120, i));
    testing::WriteFile(films / name, testing::BuildSiv(spec));
  }
  PlayerInWindow player(*display_, {"/P0", "/R", films / "ONE.VDT", films / "TWO.VDT", films / "THREE.VDT"});
  ASSERT_NE(player.window(), 0u);
  auto titleHolds = [&](const std::string& part) { return TitleHolds(*display_, player.window(), part); };
  EXPECT_TRUE(titleHolds("KINEMA - ONE.VDT (1/3) - 0/30 - 00:00/00:02 - poster"));
  ASSERT_TRUE(player.Keys({"alt+Right"}));
  EXPECT_TRUE(titleHolds("KINEMA - TWO.VDT (2/3) - 0/30"));
  ASSERT_TRUE(player.Keys({"alt+Right"}));
  EXPECT_TRUE(titleHolds("KINEMA - THREE.VDT (3/3) - 0/30 - 00:00/00:02 - poster"));
  ASSERT_TRUE(player.Keys({"alt+Left"}));
  EXPECT_TRUE(titleHolds("KINEMA - TWO.VDT (2/3) - 0/30 - 00:00/00:02 - poster"));
  ASSERT_TRUE(player.Keys({"Return"}));
  EXPECT_TRUE(titleHolds("KINEMA - TWO.VDT (2/3) - ") && titleHolds(" - playing"));
  ASSERT_TRUE(player.Keys({"Escape"}));  // the film quits; the next one comes
  EXPECT_TRUE(titleHolds("KINEMA - THREE.VDT (3/3) - 0/30 - 00:00/00:02 - poster"));
  ASSERT_TRUE(player.Keys({"Escape"}));  // the last film quits, and the run ends
  EXPECT_EQ(player.Wait(20000), 0) << player.Err();
}

// With a display and no KINEMA_VIDEO, the player opens its window, titled
// with the film's name.
TEST_F(WindowTest, AReachableDisplayGetsAWindowByDefault) {
  EXPECT_TRUE(DisplayReachable());
  const char* argv[] = {"kinema", "/X9", "/some/where/FILM.VPK"};
  EXPECT_EQ(WindowTitle(3, argv), "KINEMA - FILM.VPK");
  EXPECT_EQ(WindowTitle(2, argv), "KINEMA");
  PlayerInWindow player(*display_, {"/TEST"}, {{"KINEMA_VIDEO", ""}, {"KINEMA_CLOCK", ""}});
  ASSERT_NE(player.window(), 0u);
  ASSERT_TRUE(player.Keys({"Escape", "Escape"}));
  EXPECT_EQ(player.Wait(20000), 0) << player.Err();
  EXPECT_FALSE(player.HasCapture(1));
}

// Closing the window, wherever the program waits, leads it out through its
// own quit path (the cursor shown again, the display handed back), at once and
// with exit code 0.
TEST_F(WindowTest, ClosingTheWindowEndsTheProgramThroughItsQuitPath) {
  for (bool showingBars : {false, true}) {
    SCOPED_TRACE(showingBars);
    PlayerInWindow player(*display_, {"/TEST"});
    ASSERT_NE(player.window(), 0u);
    if (showingBars) {
      ASSERT_TRUE(player.Keys({"Return", "Return"}));
      machine::ScreenImage captured;
      ASSERT_TRUE(player.WaitForCapture(1, captured));
    }
    auto closedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::RequestClose(*display_, player.window()));
    EXPECT_EQ(player.Wait(30000), 0) << player.Err();
    // At once: the program waits for nothing more once the window is closed
    // (the test mode alone would wait for ever), so it ends within a few
    // seconds, or, on a machine so loaded that starting took longer, within
    // twice what starting the player and showing its window took.
    const auto bound = std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(3), 2 * player.startup());
    EXPECT_LT(player.endedAt() - closedAt, bound)
        << "ended " << std::chrono::duration<double>(player.endedAt() - closedAt).count() << " s after the close; "
        << "the window came " << std::chrono::duration<double>(player.startup()).count() << " s after the start";
    std::string out = player.Out();
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out.substr(out.size() - 5), kShowCursor);
    EXPECT_EQ(player.HasCapture(1), showingBars);
  }
}

// The overlay's time bar has a track of grey 90 across the picture's width,
// at the bottom of the window (the film's picture never reaches there).
int OverlayTrackPixels(const machine::ScreenImage& window) {
  int count = 0;
  for (int y = std::max(0, window.height - 60); y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const uint8_t* p = &window.rgb[(static_cast<size_t>(y) * window.width + x) * 3];
      count += p[0] >= 88 && p[0] <= 92 && p[1] == p[0] && p[2] == p[0];
    }
  }
  return count;
}

// The window's title and overlay follow the player: the title names the film,
// frame and count, time and length, the state, zoom and volume; the overlay
// is shown at the poster (where it says how to go on), comes after a person's
// change or a pointer move in play and goes by itself, Alt+O
// keeps it shown or hidden. It is in the window's pixels only: the machine's
// captures and an F12 screenshot are the emulated screen.
TEST_F(WindowTest, TheTitleAndTheOverlayFollowThePlayerAndStayOutOfTheScreen) {
  testing::TempDir films, shots;
  testing::FilmSpec spec;
  spec.audioBytes = 520;
  for (int i = 0; i < 30; ++i) spec.frames.push_back(testing::LiteralVpkStream(testing::NumberedPicture(128, 120, i)));
  testing::WriteFile(films / "TITLE.VPK", testing::BuildVpk(spec));

  PlayerInWindow player(*display_, {"/R", films / "TITLE.VPK"}, {{"KINEMA_OVERLAY", "auto"}});
  ASSERT_NE(player.window(), 0u);
  auto titleHolds = [&](const std::string& part) { return TitleHolds(*display_, player.window(), part); };
  // Looks at least once, however late this process runs.
  auto overlayShown = [&](bool wanted, int timeoutMs) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    machine::ScreenImage seen;
    do {
      if (testing::CaptureWindow(*display_, player.window(), seen) && (OverlayTrackPixels(seen) > 300) == wanted) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < giveUp);
    return false;
  };

  // 30 frames of 4/60 s: two seconds.
  EXPECT_TRUE(titleHolds("KINEMA - TITLE.VPK - 0/30 - 00:00/00:02 - poster - zoom 1x - volume 15"));
  // At the poster it says how to go on: shown without a change, and kept.
  EXPECT_TRUE(overlayShown(true, 5000));
  ASSERT_TRUE(player.Keys({"Up"}));
  EXPECT_TRUE(titleHolds("poster - zoom 2x - volume 15"));
  ASSERT_TRUE(player.Keys({"F12"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_TRUE(overlayShown(true, 500));

  ASSERT_TRUE(player.Keys({"alt+o"}));  // kept shown
  EXPECT_TRUE(overlayShown(true, 5000));
  ASSERT_TRUE(player.Keys({"alt+o", "Down"}));  // kept hidden, whatever changes
  EXPECT_TRUE(titleHolds("poster - zoom 1x"));
  EXPECT_TRUE(overlayShown(false, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(overlayShown(false, 100));
  ASSERT_TRUE(player.Keys({"alt+o"}));  // following the changes again: at the poster, shown
  EXPECT_TRUE(overlayShown(true, 5000));

  ASSERT_TRUE(player.Keys({"Return"}));  // playing, repeating: the overlay goes by itself
  EXPECT_TRUE(titleHolds("- playing - zoom 1x - volume 15"));
  EXPECT_TRUE(overlayShown(false, 6000));
  // The mouse moving brings it, and it goes again.
  ASSERT_TRUE(testing::RunOnDisplay(
      *display_, {"xdotool", "mousemove", "--window", std::to_string(player.window()), "100", "100", "mousemove",
                  "--window", std::to_string(player.window()), "200", "150"}));
  EXPECT_TRUE(overlayShown(true, 5000));
  EXPECT_TRUE(overlayShown(false, 6000));
  // A change brings it: it is shown for two seconds only, so looked for at
  // once, before the title (which stays).
  ASSERT_TRUE(player.Keys({"Next", "KP_0"}));
  EXPECT_TRUE(overlayShown(true, 5000));
  EXPECT_TRUE(titleHolds("- playing - zoom 1x - volume 14"));
  ASSERT_TRUE(player.Keys({"space"}));
  EXPECT_TRUE(titleHolds("- paused - zoom 1x - volume 14"));
  ASSERT_TRUE(player.Keys({"space", "KP_Decimal"}));
  EXPECT_TRUE(titleHolds("- playing - zoom 1x - volume 14 - A-B on"));
  ASSERT_TRUE(player.Keys({"Escape"}));
  EXPECT_EQ(player.Wait(20000), 0) << player.Err();

  // The machine's screen never held the overlay: the captures' bottom lines,
  // below the picture at every zoom, are black, and the screenshot taken
  // while the overlay was shown is a capture of the screen.
  int captures = 0;
  machine::ScreenImage capture;
  std::vector<machine::ScreenImage> all;
  while (player.HasCapture(captures + 1) && player.WaitForCapture(captures + 1, capture, 1000)) {
    ++captures;
    for (size_t i = static_cast<size_t>(capture.height - 60) * capture.width * 3; i < capture.rgb.size(); ++i) {
      ASSERT_EQ(capture.rgb[i], 0) << "capture " << captures;
    }
    all.push_back(capture);
  }
  EXPECT_GT(captures, 3);
  machine::ScreenImage screenshot;
  ASSERT_TRUE(player.ReadScreenshot(screenshot));
  EXPECT_NE(std::find(all.begin(), all.end(), screenshot), all.end());
}

}  // namespace
}  // namespace kinema::host
