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
// ends it after SECONDS_TO_RUN of emulated time. With SDL's disk driver
// (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE) and a window, it also measures
// how far each picture is from its sound: for a film whose pictures flash
// bright where its sound starts a burst after a quiet (scripts/measure-sync.sh
// offsets makes them), the wall time at which the window showed each flash
// against the time the device put out the burst's first sample (the disk
// file's growth, watched every 0.2 ms), as min / median / max of picture
// minus sound.
// KINEMA_SYNC chooses the picture's timing as for the player.
//
// scripts/measure-sync.sh builds and runs it; SECONDS_TO_RUN=600 for ten minutes.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/realtime_clock.h"
#include "host/sdl_audio.h"
#include "host/window_host.h"
#include "machine/keyboard_bios.h"
#include "run/player_run.h"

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

// The wall times at which a growing file reached its sizes.
class FileGrowth {
 public:
  explicit FileGrowth(std::string path) : path_(std::move(path)), thread_([this] { Watch(); }) {}
  ~FileGrowth() {
    stop_ = true;
    thread_.join();
  }
  // The wall time at which byte `offset` was put out, else -1: the file grows
  // in the blocks of its stdio buffer (4,096 bytes, 62 ms of ADPCM sound), so
  // the time is taken between the growths before and after it, as a sound
  // card plays its samples one after another.
  int64_t WallOfByte(uint64_t offset) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 1; i < sizes_.size(); ++i) {
      const auto& [wall, size] = sizes_[i];
      if (size <= offset) continue;
      const auto& [lastWall, lastSize] = sizes_[i - 1];
      return lastWall + static_cast<int64_t>(static_cast<double>(offset - std::min(offset, lastSize)) /
                                             static_cast<double>(size - lastSize) * static_cast<double>(wall - lastWall));
    }
    return -1;
  }

 private:
  void Watch() {
    uint64_t last = 0;
    while (!stop_) {
      struct stat st {};
      if (stat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) != last) {
        last = static_cast<uint64_t>(st.st_size);
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_.emplace_back(host::WallNow(), last);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::pair<int64_t, uint64_t>> sizes_;
  std::thread thread_;
};

// The picture's offsets from its sound: flashes shown against bursts put out.
void ReportOffsets(const std::vector<std::pair<int64_t, int>>& shown, const FileGrowth& growth,
                   const std::string& rawPath, int frequency) {
  std::FILE* file = std::fopen(rawPath.c_str(), "rb");
  if (file == nullptr || frequency <= 0) {
    std::printf("offsets: no sound was put out\n");
    if (file != nullptr) std::fclose(file);
    return;
  }
  std::vector<int16_t> samples;
  int16_t buffer[4096];
  for (size_t got; (got = std::fread(buffer, sizeof(int16_t), 4096, file)) > 0;) samples.insert(samples.end(), buffer, buffer + got);
  std::fclose(file);
  // Bursts: a sample pair above a tenth of full scale after 200 ms below it.
  std::vector<int64_t> bursts;
  const size_t quiet = static_cast<size_t>(frequency) / 5;
  size_t lastLoud = 0;
  bool any = false;
  for (size_t pair = 0; pair * 2 + 1 < samples.size(); ++pair) {
    if (std::abs(samples[pair * 2]) < 3277 && std::abs(samples[pair * 2 + 1]) < 3277) continue;
    if (!any || pair - lastLoud > quiet) {
      const uint64_t offset = pair * 4;
      if (const int64_t out = growth.WallOfByte(offset); out >= 0) bursts.push_back(out);
    }
    any = true;
    lastLoud = pair;
  }
  // Flashes: a bright centre after a dark one.
  std::vector<int64_t> flashes;
  int previous = 0;
  for (const auto& [wall, level] : shown) {
    if (level > 128 && previous <= 128) flashes.push_back(wall);
    previous = level;
  }
  std::vector<double> offsets;
  for (int64_t flash : flashes) {
    auto nearest = std::min_element(bursts.begin(), bursts.end(), [flash](int64_t a, int64_t b) {
      return std::llabs(a - flash) < std::llabs(b - flash);
    });
    if (nearest != bursts.end() && std::llabs(*nearest - flash) < 500'000'000) offsets.push_back((flash - *nearest) * 1e-6);
  }
  std::sort(offsets.begin(), offsets.end());
  if (offsets.empty()) {
    std::printf("offsets: %zu flashes, %zu bursts, none paired\n", flashes.size(), bursts.size());
    return;
  }
  std::printf("picture minus sound over %zu flashes: min %.1f ms, median %.1f ms, max %.1f ms\n", offsets.size(),
              offsets.front(), offsets[offsets.size() / 2], offsets.back());
}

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
  const char* sync = std::getenv("KINEMA_SYNC");
  settings.screenTiming = sync != nullptr && std::string(sync) == "draw" ? host::ScreenTiming::Draw : host::ScreenTiming::Sound;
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
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const char* rawPath = std::getenv("SDL_DISKAUDIOFILE");
  const bool measure = argc > 1 && front.window() != nullptr && driver != nullptr && std::string(driver) == "disk" &&
                       rawPath != nullptr;
  std::vector<std::pair<int64_t, int>> shown;  // wall time, the centre's brightness
  std::unique_ptr<FileGrowth> growth;
  if (measure) {
    std::remove(rawPath);
    growth = std::make_unique<FileGrowth>(rawPath);
    front.WatchShownScreens([&shown](const machine::ScreenImage& image) {
      const size_t centre = (static_cast<size_t>(image.height / 2) * image.width + image.width / 2) * 3;
      shown.emplace_back(host::WallNow(), image.rgb.size() > centre ? image.rgb[centre + 1] : 0);
    });
  }
  uint64_t virtualEnd = 0;  // the film's run: its emulated time at the end
  if (argc > 1) {
    std::vector<std::string> args = {"KINEMA", "/K", "/R"};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(argv[1]);
    const run::PlayerRun played = run::RunPlayer(settings.machine, front, args, [seconds](machine::Machine& film) {
      film.keyboard().ScheduleKey(static_cast<uint64_t>(seconds * 1e9), machine::KeyboardBios::kEscScanCode);
    });
    if (played.halted) std::fprintf(stderr, "%s\n", played.haltReason.c_str());
    virtualEnd = played.endTime;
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
  const double virtualSeconds = (argc > 1 ? virtualEnd : pc.now()) * 1e-9;
  std::printf("virtual %.1f s in wall %.1f s (virtual/wall %.5f), %llu frames\n", virtualSeconds, wall,
              virtualSeconds / wall, static_cast<unsigned long long>(board.frames()));
  std::printf("sound queue after settling: %.1f .. %.1f ms (target %.0f ms): the picture's offset from its sound "
              "varied by %.1f ms\n",
              s.minQueueSeconds * 1e3, s.maxQueueSeconds * 1e3, host::kSoundReserveSeconds * 1e3,
              (s.maxQueueSeconds - s.minQueueSeconds) * 1e3);
  std::printf("clock rate %.4f .. %.4f; device starts %d (1 = it never ran dry); %ld wake-ups (%.0f a second)\n",
              s.minRate, s.maxRate, s.deviceStarts, s.wakeups, s.wakeups / wall);
  std::printf("CPU %.2f s = %.2f%% of one core (overlay %s)\n", cpu, 100 * cpu / wall, overlayOn ? "on" : "off");
  const int frequency = front.sound() != nullptr ? front.sound()->frequency() : 0;
  (void)front.Finish();
  if (measure) ReportOffsets(shown, *growth, rawPath, frequency);
  return 0;
}
