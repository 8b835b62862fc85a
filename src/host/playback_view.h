// What the host makes of the player's status (ReportPlaybackStatus) for a
// person at the window: the title's text, which changes a person made, and
// when the overlay is shown.
//
// The status comes from the player's playback loop beside the platform seam
// (a report after each picture drawn and when a pause begins); it is no
// hardware access, so the trace, the captures and the sound do not change.
// Frames are counted as the player counts them (from 0, as /F and /SA take
// them); times are frame x interval / 60 s.
#pragma once

#include <cstdint>
#include <string>

#include "dos/player/playback_status.h"

namespace kinema::host {

// "mm:ss" of `frames` frames of `interval` 1/60 s (an interval of 0 counts as 1).
std::string FilmTime(int64_t frames, uint32_t interval);

// "12/30 - 00:03/00:08 - playing - zoom 2x - volume 15" (and " - A-B on").
std::string StatusText(const PlaybackStatus& status);

// How to go on from where the player stands, for the overlay: at the poster
// "Return or Space plays, Esc quits"; "" elsewhere.
std::string NextStepHint(const PlaybackStatus& status);

// True when `after` shows a change a person made since `before`: zoom,
// volume, pause, the A or B point, A-B repeat, or a seek (a move other than
// to the next frame, the loop back of A-B repeat or of a repeated film).
bool IsPersonsChange(const PlaybackStatus& before, const PlaybackStatus& after);

enum class OverlayMode { Auto, Shown, Hidden };

// When the overlay is shown: in Auto for kShowNs after the last change or
// pointer move; always or never when a person (Alt+O) or KINEMA_OVERLAY says.
class OverlayTimer {
 public:
  static constexpr int64_t kShowNs = 2'000'000'000;
  explicit OverlayTimer(OverlayMode mode = OverlayMode::Auto) : mode_(mode) {}
  void Poke(int64_t now) { until_ = now + kShowNs; }
  // Alt+O: kept shown, then kept hidden, then back to following the changes.
  void Cycle() {
    mode_ = mode_ == OverlayMode::Auto ? OverlayMode::Shown
            : mode_ == OverlayMode::Shown ? OverlayMode::Hidden
                                          : OverlayMode::Auto;
  }
  // At the poster it is shown in Auto all the time: it says how to go on.
  bool Visible(int64_t now, bool atPoster = false) const {
    return mode_ == OverlayMode::Shown || (mode_ == OverlayMode::Auto && (atPoster || now < until_));
  }
  OverlayMode mode() const { return mode_; }

 private:
  OverlayMode mode_;
  int64_t until_ = INT64_MIN;
};

}  // namespace kinema::host
