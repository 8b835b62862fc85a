// The window's picture against its sound, on a virtual X display (Xvfb), with
// a sound output whose clock the test sets: the speaker is a fixed number of
// bytes behind what the FIFO let out. With KINEMA_SYNC=sound each screen is
// shown when the speaker reaches its frame's sound; with draw, as the machine
// draws it, frames before its sound. The captures are the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "film/kinds.h"
#include "host/window_host.h"
#include "run/player_run.h"
#include "support/films.h"
#include "support/run.h"
#include "support/xvfb.h"

namespace kinema::host {
namespace {

constexpr int kFrames = 40;
constexpr uint32_t kFrameSoundBytes = 44100 * 4 / 15;  // one frame at 15 a second, 44.1 kHz stereo

// Frame f's sound bytes are all f + 1, so that a byte heard tells its frame.
std::string WriteMarkedFilm(const testing::TempDir& dir) {
  testing::FilmSpec spec;
  spec.audioFormat = film::kPcm44100;
  spec.audioBytes = kFrameSoundBytes;
  for (int f = 0; f < kFrames; ++f) {
    spec.frames.push_back(testing::NumberedPicture(128, 120, f));
    spec.audio.push_back(testing::Bytes(kFrameSoundBytes, static_cast<uint8_t>(f + 1)));
  }
  const std::string path = dir / "MARKED.VDT";
  testing::WriteFile(path, testing::BuildSiv(spec));
  return path;
}

// A sound output whose speaker is `lagBytes` behind the bytes handed to it.
class LaggingSpeaker final : public SoundSink {
 public:
  explicit LaggingSpeaker(uint64_t lagBytes) : lag_(lagBytes) {}
  void Play(const uint8_t* bytes, size_t count, uint32_t, uint8_t) override { bytes_.insert(bytes_.end(), bytes, bytes + count); }
  void LeadOut() override {}
  Status Finish(bool) override { return {}; }
  Status Health() const override { return {}; }
  std::optional<uint64_t> UnplayedBytes() const override { return std::min<uint64_t>(lag_, bytes_.size()); }
  SoundDevice* device() override { return nullptr; }
  // The frame whose sound the speaker plays now, -1 in silence.
  int HeardFrame() const {
    const uint64_t heard = bytes_.size() - *UnplayedBytes();
    return heard == 0 ? -1 : bytes_[heard - 1] - 1;
  }

 private:
  uint64_t lag_;
  std::vector<uint8_t> bytes_;
};

struct Shown {
  int frame;       // the picture on the window
  int heardFrame;  // the sound at the speaker then
};

// Plays the film in a window with the fast clock (deterministic) and returns
// what the window showed, each with what the speaker played then.
std::vector<Shown> PlayInWindow(const std::string& film, ScreenTiming timing, uint64_t lagBytes,
                                const std::string& captureDir) {
  HostSettings settings;
  settings.video = VideoOutput::Window;
  settings.audio = AudioOutput::None;
  settings.machine.clock = machine::ClockMode::Fast;
  settings.overlay = OverlayMode::Hidden;
  settings.screenTiming = timing;
  settings.captureDir = captureDir;
  WindowHost front(settings, "KINEMA - SYNC TEST");
  EXPECT_TRUE(front.Open().ok());
  auto speaker = std::make_unique<LaggingSpeaker>(lagBytes);
  const LaggingSpeaker& heard = *speaker;
  front.parts().sound = std::move(speaker);
  std::vector<Shown> shown;
  front.WatchShownScreens([&](const machine::ScreenImage& image) {
    const uint8_t* p = &image.rgb[(static_cast<size_t>(image.height / 2) * image.width + image.width / 2) * 3];
    const auto pixel = static_cast<uint16_t>(((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3));
    shown.push_back({testing::NumberOfScreenPixel(pixel), heard.HeardFrame()});
  });
  const run::PlayerRun played = run::RunPlayer(settings.machine, front, {"KINEMA.EXE", "/K", film},
                                               [](machine::Machine& pc) { pc.settingsPath = "/nonexistent/KINEMA.INI"; });
  EXPECT_EQ(played.exitCode, 0) << played.haltReason;
  EXPECT_TRUE(front.Finish().ok());
  return shown;
}

class WindowSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<testing::VirtualDisplay>();
    if (!display_->ok()) GTEST_SKIP() << "Xvfb cannot start here";
    setenv("DISPLAY", display_->name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override { SDL_Quit(); }
  std::unique_ptr<testing::VirtualDisplay> display_;
};

TEST_F(WindowSyncTest, EachScreenWaitsForItsSoundAtTheSpeakerUnlessDrawIsAskedFor) {
  testing::TempDir dir;
  const std::string film = WriteMarkedFilm(dir);
  struct Case {
    ScreenTiming timing;
    uint64_t lagBytes;  // the speaker behind the FIFO's output
    int behindLeast;    // how many frames the sound at the speaker may be behind the picture
    int behindMost;
  };
  // The FIFO holds its threshold (16,256 bytes) and a frame's sound when a
  // frame is drawn: with draw its sound is heard more than two frames later.
  const Case cases[] = {
      {ScreenTiming::Sound, 0, 0, 0},
      {ScreenTiming::Sound, 3 * kFrameSoundBytes, 0, 0},
      {ScreenTiming::Draw, 0, 2, 3},
      {ScreenTiming::Draw, 3 * kFrameSoundBytes, 5, 6},
  };
  std::vector<std::vector<testing::Bytes>> captures;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.timing == ScreenTiming::Sound ? "sound" : "draw") + " lag " + std::to_string(c.lagBytes));
    const std::string captureDir = dir / ("captures-" + std::to_string(captures.size()));
    std::vector<Shown> shown = PlayInWindow(film, c.timing, c.lagBytes, captureDir);
    int frames = 0, previous = -1;
    for (const Shown& s : shown) {
      if (s.frame < 0 || s.frame >= kFrames) continue;  // not a picture of the film
      EXPECT_GE(s.frame, previous) << "frames are shown in order";
      previous = s.frame;
      // Before the film's sound, and the last frame that stays on the window
      // while its sound and the silence after it play out.
      if (s.heardFrame < 0 || s.frame == kFrames - 1) continue;
      EXPECT_GE(s.frame - s.heardFrame, c.behindLeast) << "frame " << s.frame;
      EXPECT_LE(s.frame - s.heardFrame, c.behindMost) << "frame " << s.frame;
      ++frames;
    }
    EXPECT_GE(frames, kFrames - 8) << "the film's frames were shown";
    EXPECT_EQ(previous, kFrames - 1) << "the last frame ends on the window";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(captureDir)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<testing::Bytes> pngs;
    for (const std::string& name : names) pngs.push_back(testing::ReadFile(name));
    captures.push_back(pngs);
  }
  // The captures are the machine's screen as it draws, whatever the window shows.
  ASSERT_FALSE(captures[0].empty());
  for (const std::vector<testing::Bytes>& pngs : captures) EXPECT_EQ(pngs, captures[0]);
}

}  // namespace
}  // namespace kinema::host
