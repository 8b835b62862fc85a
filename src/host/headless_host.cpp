/*
 * Adapts HostParts to a machine that runs without a window: waits go to the shared loop with this
 * object as its hooks, and each idle looks for endings before it captures the screen. Finish is
 * called after the run.
 */
#include "host/headless_host.h"

#include <SDL.h>

#include "host/realtime_clock.h"

namespace kinema::host {

HeadlessHost::HeadlessHost(const HostSettings& settings) : parts_(settings) { WatchPlaybackStatus(this); }

// Clears the watch only while it is still this host's, so another watcher set since then stays.
HeadlessHost::~HeadlessHost() {
  if (PlaybackStatusWatcher() == this) WatchPlaybackStatus(nullptr);
}

uint64_t HeadlessHost::WaitUntil(machine::Machine& machine, uint64_t target) {
  return parts_.WaitUntil(machine, target, *this);
}

void HeadlessHost::AfterIdle(machine::Machine& machine) {
  CheckEndings(machine);
  if (parts_.endings.closed()) return;
  Refresh(machine);
}

void HeadlessHost::PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  parts_.sound->Play(bytes, count, rateMilliHz, attenuation);
}

void HeadlessHost::CheckEndings(machine::Machine& machine) {
  parts_.CheckSignal(machine);
  parts_.CheckOutputs(machine);
}

Status HeadlessHost::Finish() {
  Status sound = parts_.Report(parts_.FinishSound());
  // Only after FinishSound, which still needs the device.
  if (parts_.sound->device() != nullptr) SDL_Quit();
  return sound;
}

void HeadlessHost::SleepUntil(int64_t wall) { SleepTowardsWall(wall); }

}  // namespace kinema::host
