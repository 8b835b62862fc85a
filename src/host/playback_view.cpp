/*
 * Turns a playback status into text, and compares two statuses to tell a person's action from the
 * film simply running on. FilmTime serves both the status line here and the overlay's strip.
 */
#include "host/playback_view.h"

#include <cstdio>

namespace kinema::host {

std::string FilmTime(int64_t frames, uint32_t interval) {
  // The interval counts sixtieths of a second per frame, with 0 taken as 1: 450 frames at interval
  // 4 are 1800 / 60 = 30 seconds, "00:30". Minutes run on past 59.
  int64_t seconds = frames * (interval == 0 ? 1 : interval) / 60;
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

std::string StatusText(const PlaybackStatus& s) {
  const char* phase = s.phase == PlaybackStatus::Phase::Poster   ? "poster"
                      : s.phase == PlaybackStatus::Phase::Paused ? "paused"
                                                                 : "playing";
  char text[160];
  std::snprintf(text, sizeof text, "%d/%d - %s/%s - %s - zoom %ux - volume %d%s", s.frame, s.frameCount,
                FilmTime(s.frame, s.frameInterval).c_str(), FilmTime(s.frameCount, s.frameInterval).c_str(), phase,
                static_cast<unsigned>(s.zoom), s.volume, s.abRepeat ? " - A-B on" : "");
  return text;
}

std::string NextStepHint(const PlaybackStatus& status) {
  return status.phase == PlaybackStatus::Phase::Poster ? "Return or Space plays, Esc quits" : "";
}

// Settings and pausing are checked first; after that only a jump in the frame number can count,
// once the jumps that playback makes by itself are ruled out.
bool IsPersonsChange(const PlaybackStatus& before, const PlaybackStatus& after) {
  bool paused = before.phase == PlaybackStatus::Phase::Paused, pausedNow = after.phase == PlaybackStatus::Phase::Paused;
  if (paused != pausedNow || before.zoom != after.zoom || before.volume != after.volume ||
      before.pointA != after.pointA || before.pointB != after.pointB || before.abRepeat != after.abRepeat) {
    return true;
  }
  if (after.frame == before.frame || after.frame == before.frame + 1) return false;
  if (before.phase == PlaybackStatus::Phase::Poster && after.phase == PlaybackStatus::Phase::Playing) return false;
  // The loop of A-B repeat, and a repeated film starting again.
  if (after.abRepeat && before.frame >= after.pointB && after.frame == (after.pointA > 0 ? after.pointA : 0)) {
    return false;
  }
  if (before.frame + 1 >= before.frameCount) return false;
  return true;
}

}  // namespace kinema::host
