// How closely the picture follows the sound with the realtime clock and a
// sound device, and what the front end costs in CPU: a stand-in for the sound
// board hands out 16,537.5 Hz stereo (the ADPCM films' rate) as virtual time
// passes and asks for a frame 15 times a second; each frame is converted and
// shown in the window as the player's would be. Prints, after the run, how far
// the host's sound queue (the sound's delay behind the picture) strayed, how
// often the device ran dry, and the CPU time used (KINEMA_OVERLAY=on: with the
// window's overlay shown all the time, to see what drawing it costs).
//
// With a film named on the command line, the player itself plays it instead
// (repeating, from the first frame, with the options that follow), and ESC
// ends it after SECONDS_TO_RUN of emulated time.
//
// scripts/measure-sync.sh builds and runs it; SECONDS_TO_RUN=600 for ten minutes.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/app/entry.h"
#include "host/realtime_clock.h"
#include "host/sdl_audio.h"
#include "host/window_host.h"
#include "machine/keyboard_bios.h"

using namespace kinema;

namespace {

constexpr uint64_t kRateMilliHz = 16'537'500;
constexpr uint64_t kFrameNs = 1'000'000'000 / 15;

class FakeBoard : public machine::TimedDevice {
 public:
  FakeBoard(machine::Host& host, bool tick, bool sound) : host_(host), tick_(tick), sound_(sound) {}
  uint64_t NextEventTime() const override {
    uint64_t frame = (frames_ + 1) * kFrameNs;
    return tick_ ? std::min(frame, (ticks_ + 1) * 1'000'000) : frame;
  }
  void AdvanceTo(uint64_t now) override {
    ticks_ = now / 1'000'000;
    if (!sound_) pairs_ = now * kRateMilliHz / 1'000'000'000'000;
    // Bytes that have left the FIFO by `now`: four a sample pair.
    uint64_t pairs = now * kRateMilliHz / 1'000'000'000'000;
    std::vector<uint8_t> bytes;
    for (; pairs_ < pairs; ++pairs_) {
      int16_t v = static_cast<int16_t>(std::lround(8000 * std::sin(pairs_ * 2 * M_PI * 440 / 16537.5)));
      for (int c = 0; c < 2; ++c) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
      }
    }
    if (!bytes.empty()) host_.PlaySound(bytes.data(), bytes.size(), kRateMilliHz, 0);
    while ((frames_ + 1) * kFrameNs <= now) {
      ++frames_;
      due_ = true;
    }
  }
  bool TakeFrame() {
    bool due = due_;
    due_ = false;
    return due;
  }
  uint64_t frames() const { return frames_; }

 private:
  machine::Host& host_;
  uint64_t pairs_ = 0;
  uint64_t frames_ = 0;
  uint64_t ticks_ = 0;
  bool tick_, sound_;
  bool due_ = false;
};

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = std::getenv("SECONDS_TO_RUN") ? std::atof(std::getenv("SECONDS_TO_RUN")) : 60;
  host::HostSettings settings;
  settings.video = std::getenv("DISPLAY") ? host::VideoOutput::Window : host::VideoOutput::None;
  // TICK=1: a silent film's pacing, a 1 ms tick and no sound.
  bool tick = std::getenv("TICK") != nullptr;
  settings.audio = tick ? host::AudioOutput::None : host::AudioOutput::Device;
  settings.machine.clock = machine::ClockMode::Realtime;
  // KINEMA_OVERLAY=on: the window's overlay shown all the time (its cost);
  // off (the default here): never.
  const char* overlay = std::getenv("KINEMA_OVERLAY");
  bool overlayOn = overlay != nullptr && std::string(overlay) == "on";
  settings.overlay = overlayOn ? host::OverlayMode::Shown : host::OverlayMode::Hidden;
  // Without a display the window host opens no window: the sound and the pace alone.
  host::WindowHost front(settings, "KINEMA - SYNC");
  if (settings.video == host::VideoOutput::Window) {
    if (Status opened = front.Open(); !opened) {
      std::fprintf(stderr, "%s\n", opened.error().message().c_str());
      return 2;
    }
  }
  machine::Machine pc(settings.machine, front);
  FakeBoard board(front, tick, !tick);
  if (argc > 1) {
    settings.machine.clock = machine::ClockMode::Realtime;
  } else {
    pc.AddTimedDevice(&board);
  }

  machine::ScreenImage image{640, 400, std::vector<uint8_t>(640 * 400 * 3)};
  std::vector<uint16_t> vram(640 * 400);
  int64_t wallStart = host::WallNow();
  double cpuStart = CpuSeconds();
  if (argc > 1) {
    machine::ScopedMachine attach(pc);
    pc.keyboard().ScheduleKey(static_cast<uint64_t>(seconds * 1e9), machine::KeyboardBios::kEscScanCode);
    std::vector<const char*> args = {"KINEMA", "/K", "/R"};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(argv[1]);
    try {
      RunKinema(static_cast<int>(args.size()), args.data());
    } catch (const machine::MachineHalt& halt) {
      std::fprintf(stderr, "%s\n", halt.what());
    }
  }
  bool trace = std::getenv("SYNC_TRACE") != nullptr;
  double lo = 1, hi = 0;
  uint64_t nextReport = 1'000'000'000;
  while (argc <= 1 && pc.now() < static_cast<uint64_t>(seconds * 1e9)) {
    pc.Idle();
    if (trace && front.sound() != nullptr) {
      double q = front.sound()->QueuedSeconds();
      lo = std::min(lo, q);
      hi = std::max(hi, q);
      if (pc.now() >= nextReport) {
        std::printf("%6.1f s  queue %5.1f .. %5.1f ms\n", pc.now() * 1e-9, lo * 1e3, hi * 1e3);
        lo = 1;
        hi = 0;
        nextReport += 1'000'000'000;
      }
    }
    if (!board.TakeFrame()) continue;
    // A frame as the player and the window see it: 5:5:5 pixels to RGB.
    uint16_t shade = static_cast<uint16_t>(board.frames() & 31);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>((shade << 10) | (i & 31));
    for (size_t i = 0; i < vram.size(); ++i) {
      uint16_t p = vram[i];
      image.rgb[i * 3] = static_cast<uint8_t>(((p >> 10) & 31) << 3);
      image.rgb[i * 3 + 1] = static_cast<uint8_t>(((p >> 5) & 31) << 3);
      image.rgb[i * 3 + 2] = static_cast<uint8_t>((p & 31) << 3);
    }
    if (front.window() != nullptr) front.window()->Show(image);
    // The status the player reports after each picture it draws.
    PlaybackStatus status;
    status.phase = PlaybackStatus::Phase::Playing;
    status.frame = static_cast<int32_t>(board.frames());
    status.frameCount = static_cast<int32_t>(seconds * 15) + 1;
    status.frameInterval = 4;
    front.PlaybackStatusChanged(status);
  }
  double wall = (host::WallNow() - wallStart) * 1e-9;
  double cpu = CpuSeconds() - cpuStart;
  const host::SoundSyncStats& s = front.syncStats();
  std::printf("virtual %.1f s in wall %.1f s (virtual/wall %.5f), %llu frames\n", pc.now() * 1e-9, wall,
              pc.now() * 1e-9 / wall, static_cast<unsigned long long>(board.frames()));
  std::printf("sound queue after settling: %.1f .. %.1f ms (target %.0f ms): the picture's offset from its sound "
              "varied by %.1f ms\n",
              s.minQueueSeconds * 1e3, s.maxQueueSeconds * 1e3, host::kSoundReserveSeconds * 1e3,
              (s.maxQueueSeconds - s.minQueueSeconds) * 1e3);
  std::printf("clock rate %.4f .. %.4f; device starts %d (1 = it never ran dry); %ld wake-ups (%.0f a second)\n",
              s.minRate, s.maxRate, s.deviceStarts, s.wakeups, s.wakeups / wall);
  std::printf("CPU %.2f s = %.2f%% of one core (overlay %s)\n", cpu, 100 * cpu / wall, overlayOn ? "on" : "off");
  (void)front.Finish();
  return 0;
}
