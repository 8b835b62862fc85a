// The parts that every host of build/kinema is built from, as the host
// settings choose them one by one, and what the hosts do with them alike:
// - the console (standard output, UTF-8 or the Shift-JIS bytes);
// - the screen captures (KINEMA_CAPTURE);
// - the sound sink: the sound device, a WAV file, or none (KINEMA_AUDIO);
// - the pace of virtual time: fast, realtime, or realtime following the sound
//   device (KINEMA_CLOCK, with the device);
// - the watch over the endings that come from outside (signals, outputs that
//   fail).
// A host owns one HostParts and adds what is its own (the window host its
// window); the waits of the machine run here, asking the host only for what
// it adds (WaitHooks).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "dos/player/playback_status.h"
#include "host/console_output.h"
#include "host/endings.h"
#include "host/film_end_note.h"
#include "host/host_settings.h"
#include "host/pacing.h"
#include "host/screen_capture.h"
#include "host/sound_sink.h"
#include "machine/machine.h"

namespace kinema::host {

// What a host adds to a wait of the machine.
class WaitHooks {
 public:
  virtual ~WaitHooks() = default;
  // Looks for the endings that came (and leads the program out for them).
  virtual void CheckEndings(machine::Machine& machine) = 0;
  // The machine is idle, so what it drew is complete: show it, capture it.
  virtual void Refresh(machine::Machine& machine) = 0;
  // The sound device played on: a host that shows its screens as their sound
  // is heard shows the one due.
  virtual void SoundPlayed(machine::Machine&) {}
  // Looks at the host's events where they are due; true when a key for the
  // machine came.
  virtual bool LookAtEvents(machine::Machine& machine) = 0;
  // Sleeps towards wall time `wall`, or until an event of the host comes.
  virtual void SleepUntil(int64_t wall) = 0;
  // True when something besides the clock can end a wait (a person).
  virtual bool CanWake() const = 0;
};

struct HostParts {
  explicit HostParts(const HostSettings& settings);

  ConsoleOutput console;
  ScreenCapture capture;
  std::unique_ptr<SoundSink> sound;
  Pacing pacing;
  EndingWatch endings;
  std::string tracePath;

  // Leads the program out for `why`: the sound device stops, and the
  // keyboard holds ESC.
  void LeadOut(machine::Machine& machine, Ending why);
  // An ending signal that came leads the program out.
  void CheckSignal(machine::Machine& machine);
  // An output that cannot be written (the WAV, the trace, a capture) is said
  // once and leads the program out.
  void CheckOutputs(machine::Machine& machine);
  // A capture of the screen when it changed (with captures on).
  void Capture(machine::Machine& machine);
  // The host's wait (machine::Host::WaitUntil) over the pace and the sound.
  uint64_t WaitUntil(machine::Machine& machine, uint64_t target, WaitHooks& hooks);
  // Film `index` of several begins: its captures and its sound as when it
  // plays alone (its own WAV file).
  void StartFilm(size_t index) {
    capture.StartFilm();
    sound->StartFilm(index);
  }
  // The film the next run of the player plays, as named on its command line.
  void NameFilm(std::string name) { filmEnd_.NameFilm(std::move(name)); }
  // What the player shows now: a film cut short is said once on standard
  // error when playback reaches its last whole frame.
  void SeeStatus(const PlaybackStatus& status) { filmEnd_.See(status); }
  // The run is over: the sound plays out (unless the program was led out)
  // and what is pending of it is written.
  Status FinishSound();
  // The console is flushed and a sound output that failed is said (once,
  // with the other outputs); returns `sound`.
  Status Report(Status sound);

 private:
  FilmEndNote filmEnd_;
};

}  // namespace kinema::host
