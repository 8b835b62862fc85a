/*
 * Keeps one observer pointer without owning it and forwards reports synchronously; an observer
 * must be unregistered before it is destroyed.
 */
#include "dos/player/playback_status.h"

namespace kinema {

namespace {
PlaybackStatusObserver* watcher = nullptr;
}  // namespace

void WatchPlaybackStatus(PlaybackStatusObserver* observer) { watcher = observer; }

PlaybackStatusObserver* PlaybackStatusWatcher() { return watcher; }

void ReportPlaybackStatus(const PlaybackStatus& status) {
  if (watcher != nullptr) watcher->PlaybackStatusChanged(status);
}

}  // namespace kinema
