/*
 * Holds the wait loop and the handling of endings that hosts share. WaitUntil turns wall time into
 * virtual time through `pacing`, and calls the host's hooks for events, drawing and sleep. Signals
 * and failed outputs meet in LeadOut, after which `endings` answers the waits. FinishSound and
 * then Report close the run.
 */
#include "host/host_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "host/realtime_clock.h"
#include "host/sdl_audio.h"
#include "machine/keyboard_bios.h"

namespace kinema::host {

namespace {
// With sound, the wait wakes this often to hand the device what the FIFO let out.
constexpr int64_t kSoundSliceNs = 8'000'000;

Pace PaceOf(const HostSettings& settings) {
  if (settings.machine.clock == machine::ClockMode::Fast) return Pace::Fast;
  return settings.audio == AudioOutput::Device ? Pace::FollowingSound : Pace::Realtime;
}
}  // namespace

HostParts::HostParts(const HostSettings& settings)
    : console(settings.console),
      capture(settings.captureDir),
      sound(MakeSoundSink(settings, kSoundReserveSeconds)),
      pacing(PaceOf(settings), kSoundReserveSeconds),
      tracePath(settings.tracePath) {}

void HostParts::LeadOut(machine::Machine& machine, Ending why) {
  // Goes on only when the watch accepts the ending, so the sound and the keyboard are not led out
  // again for one it turns down.
  if (!endings.LeadOut(why)) return;
  sound->LeadOut();
  machine.keyboard().PersonLeft();
}

void HostParts::CheckSignal(machine::Machine& machine) {
  if (endings.TakeSignal()) LeadOut(machine, Ending::Signal);
}

// Takes the first failure in the order sound, trace, capture. Once one is noted, later calls
// return at once.
void HostParts::CheckOutputs(machine::Machine& machine) {
  if (endings.outputFailed()) return;
  std::optional<Error> failure;
  bool said = false;
  if (Status health = sound->Health(); !health) {
    failure = health.error();
  } else if (int error = machine.trace().error(); error != 0) {
    failure = Error::Output(tracePath + ": cannot write the trace: " + std::strerror(error), tracePath);
  } else if (capture.failure()) {
    failure = *capture.failure();
    said = true;  // the capture has said which file, when it failed
  }
  if (!failure) return;
  // Printed before the error is moved into `endings`.
  if (!said) std::fprintf(stderr, "kinema: %s\n", failure->message().c_str());
  endings.NoteOutputFailed(std::move(*failure));
  LeadOut(machine, Ending::OutputFailed);
}

void HostParts::Capture(machine::Machine& machine) {
  // With captures off the change is not taken from the machine.
  if (!capture.on() || !machine.TakeScreenChanged()) return;
  capture.Capture(machine.Screen());
}

uint64_t HostParts::WaitUntil(machine::Machine& machine, uint64_t target, WaitHooks& hooks) {
  hooks.CheckEndings(machine);
  if (endings.closed()) return endings.WaitAfterClose(machine, target);
  // What the program drew before it began to wait is on screen while it waits.
  hooks.Refresh(machine);
  int64_t wall = WallNow();
  pacing.BeginWait(machine.now(), wall);
  SoundDevice* device = sound->device();
  for (;;) {
    pacing.CountWakeup();
    bool keyCame = hooks.LookAtEvents(machine);
    hooks.CheckEndings(machine);
    if (endings.closed()) return endings.WaitAfterClose(machine, target);
    wall = WallNow();
    uint64_t reached = pacing.Reached(machine.now(), wall);
    // A late wakeup may have reached more than the target, so the smaller of the two is returned.
    if (keyCame) return std::min(reached, target);
    if (pacing.pace() == Pace::FollowingSound) {
      if (reached < target) {
        machine.AdvanceClockTo(reached);  // the FIFO hands out what it played meanwhile
        if (endings.closed()) return endings.WaitAfterClose(machine, target);
      }
      // Read before Service, so that the pace can tell a device that started or stopped during the
      // call. `device` is used without a null test because PaceOf chooses FollowingSound only for
      // the device output.
      const bool wasRunning = device->running();
      device->Service();
      pacing.FollowSound(wasRunning, device->running(), device->running() ? device->QueuedSeconds() : 0, wall);
      hooks.SoundPlayed(machine);
    }
    if (pacing.realtime() && reached >= target) return target;
    int64_t until = pacing.WallOf(target);
    if (device != nullptr && device->open()) until = std::min(until, wall + kSoundSliceNs);
    // An open device has already lowered `until` to at most 8 ms ahead, so the halt needs no
    // event, no open device and a host that cannot be woken.
    if (until == INT64_MAX && !hooks.CanWake()) {
      throw machine::MachineHalt(
          "kinema: the program waits for something that can never come (no event is scheduled); stopping", 3);
    }
    hooks.SleepUntil(until);
  }
}

Status HostParts::FinishSound() { return sound->Finish(!endings.closed()); }

Status HostParts::Report(Status sound) {
  console.Flush();
  if (sound.ok()) return sound;
  // A failure that CheckOutputs has already said is not printed again, but it is still returned.
  if (!endings.outputFailed()) std::fprintf(stderr, "kinema: %s\n", sound.error().message().c_str());
  endings.NoteOutputFailed(sound.error());
  return sound;
}

}  // namespace kinema::host
