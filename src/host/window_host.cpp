#include "host/window_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/key_mapping.h"
#include "film/png_file.h"
#include "machine/keyboard_bios.h"

namespace kinema::host {

namespace {
constexpr int64_t kMs = 1'000'000;
// With sound, the wait wakes this often to hand the device what the FIFO let out.
constexpr int64_t kSoundSliceNs = 8 * kMs;
// Events of the window are looked at this often while the machine is busy.
constexpr int64_t kPumpIntervalNs = 4 * kMs;
// Further behind the wall clock than this (a stopped process, a machine that
// had no CPU), virtual time does not try to catch up.
constexpr int64_t kMaxLagNs = 250 * kMs;
// The queue level counts for the figures once the device has played this long.
constexpr int64_t kSettleNs = 3'000 * kMs;
// A program that has not ended this long after the window closed is stopped.
constexpr int64_t kCloseGraceNs = 3'000 * kMs;
// With a clock that does not follow the device, at most this much is queued.
constexpr double kFastClockQueueSeconds = 1.0;
constexpr double kRealtimeQueueSeconds = 2.0;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}
}  // namespace

bool DisplayReachable() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::string WindowTitle(int argc, const char* const* argv) {
  std::string film;
  // As the player tells them apart: an option starts with '-', or with '/'
  // and holds no second '/' (that is a host path).
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    bool option = a[0] == '-' || (a[0] == '/' && std::strchr(a + 1, '/') == nullptr);
    if (!option) film = a;
  }
  auto slash = film.find_last_of("/\\");
  if (slash != std::string::npos) film = film.substr(slash + 1);
  return film.empty() ? "KINEMA" : "KINEMA - " + film;
}

WindowHost::WindowHost(const HostSettings& settings, std::string title)
    : HeadlessHost(settings), wantWindow_(settings.video == VideoOutput::Window), title_(std::move(title)) {
  if (settings.audio == AudioOutput::Device) {
    bool fast = settings.machine.clock == machine::ClockMode::Fast;
    sound_ = std::make_unique<SoundDevice>(kSoundReserveSeconds, fast ? kFastClockQueueSeconds : kRealtimeQueueSeconds);
  }
}

WindowHost::~WindowHost() {
  window_.reset();
  sound_.reset();
}

bool WindowHost::Open(std::string* error) {
  if (!wantWindow_) return true;
  window_ = SdlWindow::Open(title_, error);
  return window_ != nullptr;
}

bool WindowHost::Finish() {
  if (sound_) {
    if (!closed_) sound_->Drain();
    sound_->Stop();
  }
  window_.reset();
  bool ok = HeadlessHost::Finish();
  SDL_Quit();
  return ok;
}

void WindowHost::SaveScreenshot() {
  char name[64];
  std::string path;
  for (int n = 1; n < 10000; ++n) {
    std::snprintf(name, sizeof name, "kinema-screenshot-%04d.png", n);
    if (access(name, F_OK) != 0) {
      path = name;
      break;
    }
  }
  char cwd[4096];
  std::string where = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
  std::string problem;
  if (path.empty() || !WritePng(path, window_->shown(), &problem)) {
    std::fprintf(stderr, "kinema: cannot save the screenshot %s: %s\n", where.c_str(), problem.c_str());
  } else {
    std::fprintf(stderr, "kinema: screenshot saved to %s\n", where.c_str());
  }
}

bool WindowHost::Pump(machine::Machine& machine) {
  lastPump_ = WallNow();
  bool keyCame = false;
  SDL_Event event;
  while (window_ != nullptr && SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        CloseWindow(machine);
        return true;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          CloseWindow(machine);
          return true;
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw_ = true;
        }
        break;
      case SDL_KEYDOWN: {
        SDL_Scancode key = event.key.keysym.scancode;
        uint16_t modifiers = event.key.keysym.mod;
        switch (HostActionOfKey(key, modifiers)) {
          case HostAction::ToggleFullScreen:
            if (!event.key.repeat) window_->ToggleFullScreen();
            break;
          case HostAction::Screenshot:
            if (!event.key.repeat) SaveScreenshot();
            break;
          case HostAction::None:
            // The PC-98 keyboard repeats a held key too.
            if (auto scan = Pc98ScanCodeOfKey(key, modifiers)) {
              machine.keyboard().Press(*scan);
              keyCame = true;
            }
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  if (redraw_ && window_ != nullptr) {
    window_->Redraw();
    redraw_ = false;
  }
  return keyCame;
}

void WindowHost::CloseWindow(machine::Machine& machine) {
  closed_ = true;
  closedAt_ = WallNow();
  window_.reset();
  if (sound_) sound_->Stop();
  FeedEscape(machine);
}

// The player quits on ESC wherever it waits: at the poster, in play, in a
// pause, in the test mode. An ESC is there whenever it looks.
void WindowHost::FeedEscape(machine::Machine& machine) {
  if (machine.BiosByte(machine::KeyboardBios::kCountOffset) == 0) {
    machine.keyboard().Press(machine::KeyboardBios::kEscScanCode);
  }
}

uint64_t WindowHost::WaitAfterClose(machine::Machine& machine, uint64_t target) {
  FeedEscape(machine);
  if (WallNow() - closedAt_ > kCloseGraceNs) {
    throw machine::MachineHalt("kinema: the window was closed and the program did not end; stopping", 0);
  }
  return target == machine::kNever ? machine.now() : target;
}

// The machine is idle, so what it drew is complete: show it.
void WindowHost::Refresh(machine::Machine& machine) {
  if (window_ == nullptr && !capturing()) return;  // nobody looks
  if (!machine.TakeScreenChanged()) return;
  machine::ScreenImage image = machine.Screen();
  if (window_ != nullptr) window_->Show(image);
  if (capturing()) Capture(std::move(image));
}

void WindowHost::AfterIdle(machine::Machine& machine) {
  if (closed_) {
    FeedEscape(machine);
    return;
  }
  Refresh(machine);
  if (window_ != nullptr && WallNow() - lastPump_ >= kPumpIntervalNs) Pump(machine);
}

void WindowHost::PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  HeadlessHost::PlaySound(bytes, count, rateMilliHz, attenuation);
  if (sound_ && !closed_) sound_->Play(bytes, count, rateMilliHz, attenuation);
}

// The device's clock leads: the rate of virtual time is nudged so that the
// queue of sound stays near its reserve.
void WindowHost::FollowSound(int64_t wall) {
  if (!sound_) return;
  bool wasRunning = sound_->running();
  sound_->Service();
  if (!sound_->running()) {
    control_.Restart();
    clock_.SetRate(1.0, wall);
    runningSince_ = -1;
    return;
  }
  if (!wasRunning || runningSince_ < 0) {
    ++stats_.deviceStarts;
    runningSince_ = wall;
  }
  double queued = sound_->QueuedSeconds();
  double rate = control_.Update(queued, wall);
  clock_.SetRate(rate, wall);
  if (wall - runningSince_ >= kSettleNs) {
    stats_.minQueueSeconds = std::min(stats_.minQueueSeconds, queued);
    stats_.maxQueueSeconds = std::max(stats_.maxQueueSeconds, queued);
    stats_.minRate = std::min(stats_.minRate, rate);
    stats_.maxRate = std::max(stats_.maxRate, rate);
  }
}

void WindowHost::SleepUntil(int64_t wall) {
  int64_t now = WallNow();
  if (wall <= now) return;
  if (window_ != nullptr) {
    // Wakes at once for an event of the window; the last millisecond is slept.
    int64_t ms = std::min<int64_t>((wall - now) / kMs, 250);
    if (ms >= 1) {
      eventsWaiting_ = SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 1;
      return;
    }
  }
  SleepUntilWall(std::min(wall, now + 1'000 * kMs));
}

uint64_t WindowHost::WaitUntil(machine::Machine& machine, uint64_t target) {
  if (closed_) return WaitAfterClose(machine, target);
  // What the program drew before it began to wait is on screen while it waits.
  Refresh(machine);
  bool realtime = machine.config().clock == machine::ClockMode::Realtime;
  int64_t wall = WallNow();
  if (!clock_.started() || (realtime && clock_.VirtualAt(wall) > machine.now() + kMaxLagNs)) {
    clock_.Start(machine.now(), wall);
  }
  for (;;) {
    ++stats_.wakeups;
    // Events are looked at when the window said it has some, and now and then.
    bool keyCame = false;
    if (window_ != nullptr && (eventsWaiting_ || WallNow() - lastPump_ >= kPumpIntervalNs)) {
      eventsWaiting_ = false;
      keyCame = Pump(machine);
    }
    if (closed_) return WaitAfterClose(machine, target);
    wall = WallNow();
    uint64_t reached = realtime ? std::max(clock_.VirtualAt(wall), machine.now()) : machine.now();
    if (keyCame) return std::min(reached, target);
    if (realtime) {
      if (sound_ && reached < target) {
        machine.AdvanceClockTo(reached);  // the FIFO hands out what it played meanwhile
        if (closed_) return WaitAfterClose(machine, target);
      }
      FollowSound(wall);
      if (reached >= target) return target;
    }
    int64_t until = realtime ? clock_.WallOf(target) : INT64_MAX;
    if (sound_ && sound_->open()) until = std::min(until, wall + kSoundSliceNs);
    if (until == INT64_MAX && window_ == nullptr) {
      throw machine::MachineHalt(
          "kinema: the program waits for something that can never come (no event is scheduled); stopping", 3);
    }
    SleepUntil(until);
  }
}

}  // namespace kinema::host
