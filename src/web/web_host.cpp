/*
 * Runs the emulated machine by the browser's clock, sound and keys. WaitUntil is the hub: each
 * turn looks whether the person left, shows the screen that is due, takes keys, moves virtual time
 * on and sleeps briefly. PlaySound and PlaybackStatusChanged feed the screen queue, which pairs
 * pictures with their sound. Once left_ is set, sound and screens stop and waits return early, so
 * that the player can reach its end.
 */
#include "web/web_host.h"

#include <algorithm>

#include "host/key_mapping.h"
#include "host/pacing.h"
#include "host/playback_view.h"
#include "host/realtime_clock.h"
#include "machine/keyboard_bios.h"
#include "web/page_calls.h"

namespace kinema::web {

namespace {
constexpr int64_t kMs = 1'000'000;
// How long the host sleeps at most while sound plays, so that the queue is
// looked at often enough to follow it.
constexpr int64_t kSoundSliceNs = 10 * kMs;
// A player told to end that has not ended after this long is stopped.
constexpr int64_t kLeaveGraceNs = 5'000 * kMs;
}  // namespace

WebHost::WebHost() : pacing_(host::Pace::FollowingSound, host::kSoundReserveSeconds) { WatchPlaybackStatus(this); }

// Ends the watch, so that no later status change reaches a host that is gone.
WebHost::~WebHost() { WatchPlaybackStatus(nullptr); }

void WebHost::ConsoleOut(const char* bytes, size_t count) { PageConsole(bytes, count); }

void WebHost::PlaybackStatusChanged(const PlaybackStatus& status) {
  // Compared before status_ is overwritten; the first status has no forerunner and so is not a
  // person's change.
  const bool personsChange = status_ && host::IsPersonsChange(*status_, status);
  status_ = status;
  queue_.SeeStatus(status, host::FifoLevel(machine::CurrentMachine()));
  filmEnd_.See(status);
  ShowStatus(personsChange);
}

void WebHost::ShowStatus(bool personsChange) {
  // status_ must hold a value here: PlaybackStatusChanged has just set it, and ShowDue tests it
  // first.
  const PlaybackStatus shown = queue_.ShownStatus(*status_);
  const PageBar bar = {shown.frame, shown.frameCount, shown.pointA, shown.pointB, shown.abRepeat};
  PageStatus(host::StatusText(shown).c_str(), host::NextStepHint(shown).c_str(), bar, personsChange);
}

void WebHost::Refresh(machine::Machine& machine) {
  if (machine.TakeScreenChanged()) {
    machine.Screen(screen_);
    queue_.Present(screen_, host::FifoLevel(&machine));
  }
  // Runs without a new screen too, as one queued earlier may have come due meanwhile.
  ShowDue();
}

void WebHost::ShowDue() {
  const double unheard = PageSoundUnheard();
  std::optional<uint64_t> unplayed;
  // Half a second at 44,100,000 mHz is 22,050 pairs, or 88,200 bytes. While nothing plays,
  // `unplayed` stays empty rather than 0.
  if (unheard >= 0) unplayed = static_cast<uint64_t>(unheard * rateMilliHz_ / 1000.0 * 4);  // 4 FIFO bytes a pair
  const host::ScreenQueue::Screen* due = queue_.Due(unplayed);
  if (due == nullptr) return;
  const machine::ScreenImage& screen = due->image;
  const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
  rgba_.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba_[i * 4] = screen.rgb[i * 3];
    rgba_[i * 4 + 1] = screen.rgb[i * 3 + 1];
    rgba_[i * 4 + 2] = screen.rgb[i * 3 + 2];
    rgba_[i * 4 + 3] = 0xFF;
  }
  PageScreen(rgba_.data(), screen.width, screen.height);
  if (status_) ShowStatus(false);
}

void WebHost::AfterIdle(machine::Machine& machine) {
  CheckLeft(machine);
  if (!left_) Refresh(machine);
}

void WebHost::PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  if (left_) return;
  // Counted in FIFO bytes, the unit in which ShowDue reports what is still unheard.
  queue_.SoundHanded(count);
  rateMilliHz_ = rateMilliHz;
  samples_.clear();
  fifo_.Take(bytes, count, attenuation, samples_);
  if (!samples_.empty()) PageSound(samples_.data(), samples_.size(), rateMilliHz);
}

bool WebHost::TakeKeys(machine::Machine& machine) {
  bool came = false;
  char code[32];
  // Empties the page's key queue. A front end action does not reach the emulated keyboard or end
  // the wait, and a key without a scan code is dropped.
  for (int held = PageTakeKey(code, sizeof code); held >= 0; held = PageTakeKey(code, sizeof code)) {
    const uint16_t usage = host::KeyUsageOfCode(code);
    const auto modifiers = static_cast<uint16_t>(held & ~kKeyRepeated);
    if (const host::HostAction action = host::HostActionOfKey(usage, modifiers); action != host::HostAction::None) {
      PageHostAction(static_cast<int>(action));
    } else if (auto scan = host::Pc98ScanCodeOfKey(usage, modifiers)) {
      machine.keyboard().PressInTurn(*scan, (held & kKeyRepeated) != 0);
      came = true;
    }
  }
  return came;
}

// Acts once, so leftAt_ keeps the first moment and the grace period can run out.
void WebHost::CheckLeft(machine::Machine& machine) {
  if (left_ || !PageLeft()) return;
  left_ = true;
  leftAt_ = host::WallNow();
  machine.keyboard().PersonLeft();
}

uint64_t WebHost::WaitUntil(machine::Machine& machine, uint64_t target) {
  for (;;) {
    CheckLeft(machine);
    if (left_) {
      if (host::WallNow() - leftAt_ > kLeaveGraceNs) {
        // Exit code 0 keeps kinema_run from showing a refusal for a film the person left.
        throw machine::MachineHalt("kinema: the program did not end when it was told to; stopping", 0);
      }
      PageSleep(0);  // the page stays alive while the player leads itself out
      // Reports the target as reached without waiting for it; kNever is no real time, so the
      // clock's present value stands in.
      return target == machine::kNever ? machine.now() : target;
    }
    // What the program drew before it began to wait is on screen while it waits.
    Refresh(machine);
    int64_t wall = host::WallNow();
    pacing_.BeginWait(machine.now(), wall);
    pacing_.CountWakeup();
    const bool keyCame = TakeKeys(machine);
    wall = host::WallNow();
    const uint64_t reached = pacing_.Reached(machine.now(), wall);
    // A key ends the wait early, at the time reached so far but not past the target.
    if (keyCame) return std::min(reached, target);
    const double queued = PageSoundQueued();
    const bool running = queued >= 0;
    if (reached < target) {
      machine.AdvanceClockTo(reached);  // the FIFO hands out what was played meanwhile
    }
    // Takes the former and the present sound state, so soundRunning_ is updated only afterwards.
    pacing_.FollowSound(soundRunning_, running, running ? queued : 0, wall);
    soundRunning_ = running;
    if (reached >= target) return target;
    int64_t until = pacing_.WallOf(target);
    if (running || target == machine::kNever) until = std::min(until, wall + kSoundSliceNs);
    // Whole milliseconds, rounded down: 7.9 ms left sleeps 7, and less than 1 ms only yields
    // before the next turn. The limit of 100 ms keeps keys and leaving noticed during a long
    // silent wait.
    PageSleep(static_cast<int>(std::clamp<int64_t>((until - wall) / kMs, 0, 100)));
  }
}

}  // namespace kinema::web
