// The host's word on a film cut short: once playback reaches the last whole
// frame of a film whose header counts more, "kinema: FILM ends at frame N of
// M: ..." on standard error, once a run. Every host (window, headless, web
// page) tells it through this watcher.
#pragma once

#include <string>
#include <utility>

#include "dos/player/playback_status.h"

namespace kinema::host {

class FilmEndNote {
 public:
  // The film the next run of the player plays, as named on its command line.
  void NameFilm(std::string name) {
    film_ = std::move(name);
    said_ = false;
  }
  // What the player shows now.
  void See(const PlaybackStatus& status);

 private:
  std::string film_;
  bool said_ = false;
};

}  // namespace kinema::host
