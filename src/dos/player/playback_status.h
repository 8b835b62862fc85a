// What the player shows, told to whoever looks on (the host's window title and
// overlay).
//
// Not a hardware access: a report reaches no port and no memory and is not
// traced, so it lies beside the platform seam, not in it. The playback loop
// reports after each picture it draws and when a pause begins; the report goes
// to the one observer that is watching, or nowhere (on DOS nobody watches).
#pragma once

#include <cstdint>

namespace kinema {

struct PlaybackStatus {
  enum class Phase : uint8_t { Poster, Playing, Paused };
  Phase phase = Phase::Poster;
  int32_t frame = 0;           // the frame shown
  int32_t frameCount = 0;      // the frames that can be shown
  uint32_t frameInterval = 0;  // 1/60 s a frame, as the header says
  uint16_t zoom = 1;           // 1, 2 or 3
  int16_t volume = 15;         // 0 to 15
  int16_t pointA = 0;          // the A and B points of A-B repeat (0: not set)
  int16_t pointB = 0;
  bool abRepeat = false;  // A-B repeat on
  // The frames the header counts when the file (or a VPK film's size table)
  // ends before them (frameCount is then the frames it holds whole); 0 when
  // it holds them all.
  uint32_t headerFrameCount = 0;
  // Then true when a VPK film's size table, not the file, ends first.
  bool sizeTableShort = false;
  bool operator==(const PlaybackStatus&) const = default;
};

class PlaybackStatusObserver {
 public:
  virtual ~PlaybackStatusObserver() = default;
  virtual void PlaybackStatusChanged(const PlaybackStatus& status) = 0;
};

// From now on reports go to `observer` (null: to nobody).
void WatchPlaybackStatus(PlaybackStatusObserver* observer);
PlaybackStatusObserver* PlaybackStatusWatcher();

void ReportPlaybackStatus(const PlaybackStatus& status);

}  // namespace kinema
