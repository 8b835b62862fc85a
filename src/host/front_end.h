// The host front end of build/kinema, made of parts that the host settings
// choose one by one:
// - the console (standard output, UTF-8 or the Shift-JIS bytes);
// - the screen captures (KINEMA_CAPTURE);
// - the sound: a WAV file, the sound device, or none (KINEMA_AUDIO);
// - the pace of virtual time: fast, realtime, or realtime following the sound
//   device (KINEMA_CLOCK, with the device);
// - the window, where one is wanted (KINEMA_VIDEO): the emulated screen shown
//   as a PC-98 monitor would, keys from the keyboard; its title follows the
//   player's status (film, frame, time, state) at most kTitleIntervalNs apart,
//   and an overlay drawn over the picture shows it after a person's change
//   (playback_view.h).
// Without a window or a device no part of SDL is started.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dos/player/playback_status.h"
#include "host/console_output.h"
#include "host/host_settings.h"
#include "host/pacing.h"
#include "host/screen_capture.h"
#include "host/sdl_audio.h"
#include "host/sound_sink.h"
#include "host/sdl_window.h"
#include "machine/machine.h"

namespace kinema::host {

// True when a window could be opened: DISPLAY or WAYLAND_DISPLAY is set and
// SDL's video starts.
bool DisplayReachable();

// The window's title for the player's command line: "KINEMA - FILM.VPK".
std::string WindowTitle(int argc, const char* const* argv);

class FrontEnd : public machine::Host, public PlaybackStatusObserver {
 public:
  // The sound queued before the device starts, and the level that the pace
  // following it keeps.
  static constexpr double kSoundReserveSeconds = 0.08;
  static constexpr int64_t kTitleIntervalNs = 250'000'000;

  explicit FrontEnd(const HostSettings& settings, std::string title = "KINEMA");
  ~FrontEnd() override;

  // Opens the window when the settings want one; false with the reason.
  bool Open(std::string* error);

  void ConsoleOut(const char* bytes, size_t count) override;
  // The strings the host gave the player (its arguments, paths): where the
  // player prints them, their bytes pass unchanged (see ConsoleOutput).
  void SetHostStrings(std::vector<std::string> strings) { console_.SetHostStrings(std::move(strings)); }
  uint64_t WaitUntil(machine::Machine& machine, uint64_t target) override;
  void AfterIdle(machine::Machine& machine) override;
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override;
  void PlaybackStatusChanged(const PlaybackStatus& status) override;
  bool MayBringKeys() const override { return window_ != nullptr || closed_; }

  // Lets the queued sound play out (not after a close), closes the window and
  // writes what is still pending (the WAV file). Returns false on an error,
  // which it has reported on standard error.
  bool Finish();

  // What led the program out from outside, the first of them.
  enum class Ending { None, WindowClosed, DisplayLost, Signal, OutputFailed };
  Ending ending() const { return ending_; }
  int endingSignal() const { return endingSignal_; }
  // The exit code of the run, from the program's own and the ending: 128 + N
  // after signal N, kOutputFailedExitCode after an output failed, else the
  // program's.
  int ExitCode(int programCode) const;
  // Looks for an ending that came (a signal, the display lost, an output that
  // failed) and leads the program out for it. Also at every idle and wait.
  void CheckEndings(machine::Machine& machine);

  // The user closed the window (or another ending came): from then on the
  // program is led out through its own quit path.
  bool closed() const { return closed_; }
  SdlWindow* window() { return window_.get(); }
  SoundDevice* sound() { return sound_->device(); }
  const SoundSyncStats& syncStats() const { return pacing_.stats(); }
  int capturesWritten() const { return capture_.written(); }

 private:
  // Reads the window's events; true when a key for the machine came.
  bool Pump(machine::Machine& machine);
  // The machine is idle, so what it drew is complete: show it, capture it.
  void Refresh(machine::Machine& machine);
  void CloseWindow(machine::Machine& machine);
  // The window and the sound device go, and the keyboard holds ESC.
  void LeadOut(machine::Machine& machine, Ending why);
  uint64_t WaitAfterClose(machine::Machine& machine, uint64_t target);
  void SleepUntil(int64_t wall);
  // The title and the overlay after the status, a pointer move or the time.
  void Present();

  ConsoleOutput console_;
  ScreenCapture capture_;
  std::unique_ptr<SoundSink> sound_;
  Pacing pacing_;
  bool wantWindow_;
  std::string title_;
  std::string tracePath_;
  std::unique_ptr<SdlWindow> window_;

  // What the player shows (from its status reports), in the title and overlay.
  bool haveStatus_ = false;
  PlaybackStatus status_;
  OverlayTimer overlay_;
  std::string shownTitle_;
  int64_t titleAt_ = -kTitleIntervalNs;

  std::unique_ptr<SdlWindow> lostWindow_;  // on a display that is gone: never touched again
  Ending ending_ = Ending::None;
  int endingSignal_ = 0;
  bool outputFailed_ = false;
  bool closed_ = false;
  int64_t closedAt_ = 0;
  int64_t lastPump_ = 0;
  bool eventsWaiting_ = true;
};

}  // namespace kinema::host
