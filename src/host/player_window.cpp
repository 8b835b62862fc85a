/*
 * Keeps one SDL window in step with the player: SetStatus and Answer both end in Present, which
 * renews the title and switches the overlay. ReadEvents stamps lastPump_, which spaces out the
 * next look at events and is the time Answer counts a pointer move from, so Answer comes after it.
 * SleepUntil leaves word of waiting events in eventsWaiting_ for TakeEventsDue.
 */
#include "host/player_window.h"

#include <algorithm>
#include <utility>

#include "host/display_watch.h"
#include "host/realtime_clock.h"

namespace kinema::host {

namespace {
constexpr int64_t kMs = 1'000'000;
// Events of the window are looked at this often while the machine is busy.
constexpr int64_t kPumpIntervalNs = 4 * kMs;
}  // namespace

PlayerWindow::PlayerWindow(std::string title, OverlayMode overlay) : title_(std::move(title)), overlay_(overlay) {}

void PlayerWindow::SetTitle(std::string title) {
  title_ = std::move(title);
  titleAt_ = -kTitleIntervalNs;
  // The next status has nothing to be compared with, so a new film's first one does not bring up
  // the overlay as a person's change.
  haveStatus_ = false;
  if (window_ != nullptr) window_->SetTitle(title_);
  shownTitle_ = title_;
}

PlayerWindow::~PlayerWindow() {
  window_.reset();
  (void)lostWindow_.release();  // its display is gone: nothing of it may be called
}

Status PlayerWindow::Open() {
  window_ = KINEMA_TRY(SdlWindow::Open(title_));
  WatchDisplay(SDL_GetWindowFromID(window_->id()));
  return {};
}

void PlayerWindow::Drop(bool displayLost) {
  // Moved out first, so that the reset below finds null and destroys nothing on the lost display.
  if (displayLost && window_ != nullptr) lostWindow_ = std::move(window_);
  window_.reset();
}

bool PlayerWindow::PumpDue() const { return window_ != nullptr && WallNow() - lastPump_ >= kPumpIntervalNs; }

bool PlayerWindow::TakeEventsDue() {
  if (window_ == nullptr || !(eventsWaiting_ || WallNow() - lastPump_ >= kPumpIntervalNs)) return false;
  eventsWaiting_ = false;
  return true;
}

bool PlayerWindow::ReadEvents(machine::KeyboardBios& keyboard, WindowInput& input) {
  lastPump_ = WallNow();
  if (window_ == nullptr) return false;
  input = ReadWindowEvents(*window_, keyboard);
  return true;
}

void PlayerWindow::Answer(const WindowInput& input) {
  if (input.pointerMoved) overlay_.Poke(lastPump_);
  if (input.overlayCycled) overlay_.Cycle();
  Present();
}

void PlayerWindow::SleepUntil(int64_t wall) {
  int64_t now = WallNow();
  if (wall <= now) return;
  if (window_ != nullptr) {
    // Wakes at once for an event of the window; the last millisecond is slept.
    int64_t ms = std::min<int64_t>((wall - now) / kMs, 250);
    // With 2.7 ms left this asks for 2 ms and returns early, so the caller must call again; the
    // last 0.7 ms gives 0 here and is slept below.
    if (ms >= 1) {
      eventsWaiting_ = WaitForWindowEvents(static_cast<int>(ms));
      return;
    }
  }
  SleepTowardsWall(wall);
}

void PlayerWindow::SetStatus(const PlaybackStatus& status) {
  if (haveStatus_ && IsPersonsChange(status_, status)) overlay_.Poke(WallNow());
  status_ = status;
  haveStatus_ = true;
  Present();
}

void PlayerWindow::Present() {
  if (window_ == nullptr || !haveStatus_) return;
  int64_t now = WallNow();
  // A change held back here is picked up by a later Present; titleAt_ moves only when the text
  // did.
  if (now - titleAt_ >= kTitleIntervalNs) {
    std::string title = title_ + " - " + StatusText(status_);
    if (title != shownTitle_) {
      window_->SetTitle(title);
      shownTitle_ = std::move(title);
      titleAt_ = now;
    }
  }
  window_->SetOverlay(overlay_.Visible(now, status_.phase == PlaybackStatus::Phase::Poster) ? &status_ : nullptr);
}

}  // namespace kinema::host
