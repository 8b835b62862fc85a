/*
 * Compares the playback position with the last whole frame and reports a short film once per
 * NameFilm.
 */
#include "host/film_end_note.h"

#include <cstdint>
#include <cstdio>

#include "film/player_check.h"

namespace kinema::host {

void FilmEndNote::See(const PlaybackStatus& status) {
  if (status.headerFrameCount == 0 || said_) return;
  // With 100 whole frames this holds at frame 99 while playing; with none, at once in whatever
  // phase.
  const bool atTheEnd = status.frameCount == 0 ||
                        (status.phase == PlaybackStatus::Phase::Playing && status.frame == status.frameCount - 1);
  if (!atTheEnd) return;
  said_ = true;
  std::fflush(stdout);
  std::fprintf(stderr, "kinema: %s %s\n", film_.c_str(),
               film::FilmEndsEarlyText(uint64_t(status.frameCount), status.headerFrameCount, status.sizeTableShort)
                   .c_str());
}

}  // namespace kinema::host
