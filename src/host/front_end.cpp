/*
 * Carries the machine's waits over to the wall clock, and passes what the program draws, prints
 * and plays to a window, captures, the console and a sound output. Open comes first, then the
 * machine calls in: AfterIdle and WaitUntil refresh the screen, read window events through Pump
 * and look for endings. Any ending goes through LeadOut, which sets closed_; from then on waits no
 * longer sleep and WaitAfterClose answers them. Finish comes last and shuts the outputs down in
 * order, and ExitCode then reads what the endings left behind.
 */
#include "host/front_end.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dos/app/entry.h"
#include "host/display_watch.h"
#include "host/endings.h"
#include "host/realtime_clock.h"
#include "host/window_input.h"
#include "machine/keyboard_bios.h"

namespace kinema::host {

namespace {
constexpr int64_t kMs = 1'000'000;
// With sound, the wait wakes this often to hand the device what the FIFO let out.
constexpr int64_t kSoundSliceNs = 8 * kMs;
// Events of the window are looked at this often while the machine is busy.
constexpr int64_t kPumpIntervalNs = 4 * kMs;
// A program that has not ended this long after the window closed (or another
// ending came) is stopped.
constexpr int64_t kCloseGraceNs = 3'000 * kMs;
// With a clock that does not follow the device, at most this much is queued.
constexpr double kFastClockQueueSeconds = 1.0;
constexpr double kRealtimeQueueSeconds = 2.0;

// A variable that is set but empty counts as not set.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The fast clock wins over the device: sound may still be played then, but it does not steer the
// pace.
Pace PaceOf(const HostSettings& settings) {
  if (settings.machine.clock == machine::ClockMode::Fast) return Pace::Fast;
  return settings.audio == AudioOutput::Device ? Pace::FollowingSound : Pace::Realtime;
}
}  // namespace

// A trial start: SDL's video is stopped again at once, so the later opening of a window starts
// from nothing.
bool DisplayReachable() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

// Both kinds of slash end a folder name, so "films/A.VPK" and "C:\FILMS\A.VPK" both give "KINEMA -
// A.VPK". A name that ends in a slash leaves nothing after it and gives the plain "KINEMA".
std::string WindowTitle(int argc, const char* const* argv) {
  std::string film;
  for (int i = 1; i < argc; ++i) {
    if (!IsOption(argv[i])) film = argv[i];  // the last one names the film, as the player has it
  }
  auto slash = film.find_last_of("/\\");
  if (slash != std::string::npos) film = film.substr(slash + 1);
  return film.empty() ? "KINEMA" : "KINEMA - " + film;
}

FrontEnd::FrontEnd(const HostSettings& settings, std::string title)
    : console_(settings.console),
      capture_(settings.captureDir),
      pacing_(PaceOf(settings), kSoundReserveSeconds),
      wantWindow_(settings.video == VideoOutput::Window),
      title_(std::move(title)),
      tracePath_(settings.tracePath),
      overlay_(settings.overlay) {
  if (settings.audio == AudioOutput::Wav) wav_ = std::make_unique<film::WavWriter>(settings.wavPath);
  if (settings.audio == AudioOutput::Device) {
    bool fast = settings.machine.clock == machine::ClockMode::Fast;
    sound_ = std::make_unique<SoundDevice>(kSoundReserveSeconds, fast ? kFastClockQueueSeconds : kRealtimeQueueSeconds);
  }
}

FrontEnd::~FrontEnd() {
  window_.reset();
  sound_.reset();
  (void)lostWindow_.release();  // its display is gone: nothing of it may be called
}

// With no window wanted this succeeds without touching `error`. The display is watched only once
// the window exists, since the watch is given that window.
bool FrontEnd::Open(std::string* error) {
  if (!wantWindow_) return true;
  window_ = SdlWindow::Open(title_, error);
  if (window_ != nullptr) WatchDisplay(SDL_GetWindowFromID(window_->id()));
  return window_ != nullptr;
}

// The order matters: the sound drains before it is stopped, and SDL is shut down only after the
// window and the device are finished with. After a lead-out the queue is not drained, so ending is
// not held up by sound still waiting.
bool FrontEnd::Finish() {
  if (sound_) {
    if (!closed_) sound_->Drain();
    sound_->Stop();
  }
  window_.reset();
  console_.Flush();
  bool ok = true;
  if (wav_) {
    const Status closed = wav_->Close();
    ok = closed.ok();
    // CheckEndings may have reported an output failure already; then the message is not repeated,
    // but the result is still false.
    if (!ok && !outputFailed_) std::fprintf(stderr, "kinema: %s\n", closed.error().message().c_str());
    if (!ok) outputFailed_ = true;
  }
  if (ending_ == Ending::DisplayLost) {
    if (sound_) SDL_QuitSubSystem(SDL_INIT_AUDIO);  // the video part would talk to the display that is gone
  } else if (wantWindow_ || sound_) {
    SDL_Quit();
  }
  return ok;
}

// A signal outranks a failed output, and both outrank the program's own code: signal 15 gives 143
// even when the WAV file failed too.
int FrontEnd::ExitCode(int programCode) const {
  if (endingSignal_ != 0) return 128 + endingSignal_;
  if (outputFailed_) return kOutputFailedExitCode;
  return programCode;
}

// Called at every idle and several times within a wait, so each ending has to be handled once
// only: endingSignal_ and outputFailed_ latch, and a lost display is no longer seen once LeadOut
// has taken window_ away.
void FrontEnd::CheckEndings(machine::Machine& machine) {
  if (int signal = PendingSignal(); signal != 0 && endingSignal_ == 0) {
    endingSignal_ = signal;
    LeadOut(machine, Ending::Signal);
  }
  if (window_ != nullptr && DisplayLost()) {
    std::fprintf(stderr, "kinema: the connection to the display was lost; ending as if the window were closed\n");
    LeadOut(machine, Ending::DisplayLost);
  }
  if (outputFailed_) return;
  std::string failure;
  if (wav_ && wav_->error()) {
    failure = wav_->error()->message();
  } else if (int error = machine.trace().error(); error != 0) {
    failure = tracePath_ + ": cannot write the trace: " + std::strerror(error);
  } else if (capture_.failed()) {
    // Not empty, so the failure still counts below, but recognised there as one that needs no
    // message.
    failure = "-";  // the capture has said which file
  }
  if (failure.empty()) return;
  outputFailed_ = true;
  if (failure != "-") std::fprintf(stderr, "kinema: %s\n", failure.c_str());
  LeadOut(machine, Ending::OutputFailed);
}

void FrontEnd::ConsoleOut(const char* bytes, size_t count) { console_.Write(bytes, count); }

void FrontEnd::PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  if (wav_) wav_->Write(bytes, count, rateMilliHz, attenuation);
  if (sound_ && !closed_) sound_->Play(bytes, count, rateMilliHz, attenuation);
}

// lastPump_ is stamped even without a window. The display is checked before the input is used,
// because CheckEndings then takes window_ away and nothing more may be drawn. A key read together
// with a close is still reported to the caller.
bool FrontEnd::Pump(machine::Machine& machine) {
  lastPump_ = WallNow();
  if (window_ == nullptr) return false;
  WindowInput input = ReadWindowEvents(*window_, machine.keyboard());
  if (DisplayLost()) {
    CheckEndings(machine);
    return false;
  }
  if (input.closed) {
    CloseWindow(machine);
    return input.keyCame;
  }
  if (input.pointerMoved) overlay_.Poke(lastPump_);
  if (input.overlayCycled) overlay_.Cycle();
  Present();
  return input.keyCame;
}

void FrontEnd::PlaybackStatusChanged(const PlaybackStatus& status) {
  // Compared before status_ is overwritten; the first report has nothing to be compared with and
  // so never wakes the overlay.
  if (haveStatus_ && IsPersonsChange(status_, status)) overlay_.Poke(WallNow());
  status_ = status;
  haveStatus_ = true;
  Present();
}

void FrontEnd::Present() {
  if (window_ == nullptr || !haveStatus_) return;
  int64_t now = WallNow();
  // titleAt_ moves only when a new text is set. After a quiet second the next change therefore
  // shows at once, while changes 100 ms apart wait until 250 ms have passed.
  if (now - titleAt_ >= kTitleIntervalNs) {
    std::string title = title_ + " - " + StatusText(status_);
    if (title != shownTitle_) {
      window_->SetTitle(title);
      shownTitle_ = std::move(title);
      titleAt_ = now;
    }
  }
  // The window gets a pointer to the member, not to a local copy, so it stays valid after this
  // call.
  window_->SetOverlay(overlay_.Visible(now) ? &status_ : nullptr);
}

void FrontEnd::CloseWindow(machine::Machine& machine) { LeadOut(machine, Ending::WindowClosed); }

void FrontEnd::LeadOut(machine::Machine& machine, Ending why) {
  // The first ending is kept, whatever follows it.
  if (ending_ == Ending::None) ending_ = why;
  // Must come before the reset below, which would otherwise destroy the window and so call into
  // the display that is gone.
  if (why == Ending::DisplayLost && window_ != nullptr) lostWindow_ = std::move(window_);
  window_.reset();
  if (closed_) return;
  closed_ = true;
  closedAt_ = WallNow();
  if (sound_) sound_->Stop();
  machine.keyboard().PersonLeft();
}

// Gives the target back at once, so virtual time runs ahead without sleeping while the program
// quits. With nothing scheduled it returns the present time instead of kNever. The grace time is
// checked only here, when the machine waits.
uint64_t FrontEnd::WaitAfterClose(machine::Machine& machine, uint64_t target) {
  if (WallNow() - closedAt_ > kCloseGraceNs) {
    throw machine::MachineHalt(ending_ == Ending::WindowClosed
                                   ? "kinema: the window was closed and the program did not end; stopping"
                                   : "kinema: the program did not end when it was told to; stopping",
                               0);
  }
  return target == machine::kNever ? machine.now() : target;
}

void FrontEnd::Refresh(machine::Machine& machine) {
  if (window_ == nullptr && !capture_.on()) return;  // nobody looks
  if (!machine.TakeScreenChanged()) return;
  machine::ScreenImage image = machine.Screen();
  if (window_ != nullptr) {
    window_->Show(image);
    if (DisplayLost()) CheckEndings(machine);
  }
  // The capture comes last because the image is moved into it. It is still made when showing the
  // image revealed that the display was lost.
  if (capture_.on()) capture_.Capture(std::move(image));
}

void FrontEnd::AfterIdle(machine::Machine& machine) {
  CheckEndings(machine);
  if (closed_) return;
  Refresh(machine);
  if (window_ != nullptr && WallNow() - lastPump_ >= kPumpIntervalNs) Pump(machine);
}

// May return early, so the caller has to loop. A wait of 2.7 ms first waits 2 ms for events, and
// the next call sleeps the remaining 0.7 ms. The caps of 250 ms and one second also keep a target
// of INT64_MAX from becoming an endless sleep.
void FrontEnd::SleepUntil(int64_t wall) {
  int64_t now = WallNow();
  if (wall <= now) return;
  if (window_ != nullptr) {
    // Wakes at once for an event of the window; the last millisecond is slept.
    int64_t ms = std::min<int64_t>((wall - now) / kMs, 250);
    if (ms >= 1) {
      eventsWaiting_ = WaitForWindowEvents(static_cast<int>(ms));
      return;
    }
  }
  SleepUntilWall(std::min(wall, now + 1'000 * kMs));
}

uint64_t FrontEnd::WaitUntil(machine::Machine& machine, uint64_t target) {
  CheckEndings(machine);
  if (closed_) return WaitAfterClose(machine, target);
  // What the program drew before it began to wait is on screen while it waits.
  Refresh(machine);
  int64_t wall = WallNow();
  pacing_.BeginWait(machine.now(), wall);
  for (;;) {
    pacing_.CountWakeup();
    // Events are looked at when the window said it has some, and now and then.
    bool keyCame = false;
    if (window_ != nullptr && (eventsWaiting_ || WallNow() - lastPump_ >= kPumpIntervalNs)) {
      eventsWaiting_ = false;
      keyCame = Pump(machine);
    }
    // Looked at again after Pump, which may have closed the window.
    CheckEndings(machine);
    if (closed_) return WaitAfterClose(machine, target);
    wall = WallNow();
    uint64_t reached = pacing_.Reached(machine.now(), wall);
    // A key ends the wait early, at the virtual time reached so far. The minimum keeps a late
    // wakeup from passing the target: reached 120 with target 100 returns 100.
    if (keyCame) return std::min(reached, target);
    if (pacing_.pace() == Pace::FollowingSound) {
      if (reached < target) {
        machine.AdvanceClockTo(reached);  // the FIFO hands out what it played meanwhile
        // A lead-out stops the sound, so the wait ends before the pace would follow it.
        if (closed_) return WaitAfterClose(machine, target);
      }
      pacing_.FollowSound(*sound_, wall);
    }
    if (pacing_.realtime() && reached >= target) return target;
    int64_t until = pacing_.WallOf(target);
    // A target 50 ms away is thus reached in steps of 8 ms, each handing the device more sound.
    if (sound_ && sound_->open()) until = std::min(until, wall + kSoundSliceNs);
    // An open sound device has already lowered `until`, so this holds only when no event, no sound
    // and no window could end the wait.
    if (until == INT64_MAX && window_ == nullptr) {
      throw machine::MachineHalt(
          "kinema: the program waits for something that can never come (no event is scheduled); stopping", 3);
    }
    SleepUntil(until);
  }
}

}  // namespace kinema::host
