// The window part of the window host: the SDL window that shows the emulated
// screen as a PC-98 monitor would, the keys a person types at it, and its
// title and overlay after the player's status. The title follows the status
// (film, frame, time, state) at most kTitleIntervalNs apart; the overlay drawn
// over the picture shows it after a person's change (playback_view.h).
//
// When the display goes away the window is kept aside, never touched again:
// every call on it would talk to a connection that is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "dos/player/playback_status.h"
#include "host/playback_view.h"
#include "host/sdl_window.h"
#include "host/window_input.h"
#include "machine/keyboard_bios.h"

namespace kinema::host {

class PlayerWindow {
 public:
  static constexpr int64_t kTitleIntervalNs = 250'000'000;

  PlayerWindow(std::string title, OverlayMode overlay);
  ~PlayerWindow();
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;

  // Opens the window and watches its display, or says why it cannot.
  Status Open();
  bool open() const { return window_ != nullptr; }
  SdlWindow* window() { return window_.get(); }

  // The window goes; after a lost display it is kept aside untouched.
  void Drop(bool displayLost);

  // True when the events are to be looked at while the machine is busy.
  bool PumpDue() const;
  // In a wait also when the window said it has some; the word is taken.
  bool TakeEventsDue();
  // Reads the pending events into `input`; false without a window.
  bool ReadEvents(machine::KeyboardBios& keyboard, WindowInput& input);
  // What the person did (a pointer move, Alt+O), shown.
  void Answer(const WindowInput& input);
  // Sleeps towards `wall`, waking at once for an event of the window.
  void SleepUntil(int64_t wall);

  // The player's status, for the title and the overlay.
  void SetStatus(const PlaybackStatus& status);
  // The title's first part ("KINEMA - FILM.VPK (2/3)"), from the next status on.
  void SetTitle(std::string title);

 private:
  // The title and the overlay after the status, a pointer move or the time.
  void Present();

  std::string title_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<SdlWindow> lostWindow_;

  bool haveStatus_ = false;
  PlaybackStatus status_;
  OverlayTimer overlay_;
  std::string shownTitle_;
  int64_t titleAt_ = -kTitleIntervalNs;
  int64_t lastPump_ = 0;
  bool eventsWaiting_ = true;
};

}  // namespace kinema::host
