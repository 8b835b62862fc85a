// The host with a window (KINEMA_VIDEO=window): the host parts that the
// settings choose (console, captures, sound sink, pace) and the window part,
// where a person sees the emulated screen (each screen when the sound of its
// moment reaches the speaker, ScreenQueue, or as drawn: KINEMA_SYNC), types
// its keys, and reads the player's status in the title and the overlay. Closing the window, or
// losing its display, leads the program out through its quit path like the
// endings every host watches (signals, outputs that fail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/player/playback_status.h"
#include "host/back_ends.h"
#include "host/host_parts.h"
#include "host/host_settings.h"
#include "host/player_window.h"
#include "host/screen_queue.h"
#include "machine/machine.h"

namespace kinema::host {

class SoundDevice;

// True when a window could be opened: DISPLAY or WAYLAND_DISPLAY is set and
// SDL's video starts.
bool DisplayReachable();

// The film that the player's command line names, as typed ("" for none).
std::string FilmArgument(int argc, const char* const* argv);

// The window's title for the player's command line: "KINEMA - FILM.VPK".
std::string WindowTitle(int argc, const char* const* argv);

class WindowHost final : public PlayerHost, public PlaybackStatusObserver, private WaitHooks {
 public:
  explicit WindowHost(const HostSettings& settings, std::string title = "KINEMA");
  ~WindowHost() override;

  // Opens the window, or says why it cannot (a usage error: the setting
  // asks for what cannot be had).
  Status Open();
  void SetHostStrings(std::vector<std::string> strings) override {
    parts_.console.SetHostStrings(std::move(strings));
  }

  void ConsoleOut(const char* bytes, size_t count) override { parts_.console.Write(bytes, count); }
  uint64_t WaitUntil(machine::Machine& machine, uint64_t target) override;
  void AfterIdle(machine::Machine& machine) override;
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override;
  bool MayBringKeys() const override { return window_.open() || parts_.endings.closed(); }
  // The next film's title, and the film step taken: 1 or -1 after Alt+Right
  // or Alt+Left led the film out, else 0.
  void StartFilm(size_t index, const std::string& title) override {
    parts_.StartFilm(index);
    window_.SetTitle(title);
    filmStep_ = 0;
  }
  int filmStep() const override { return filmStep_; }
  // The title and the overlay describe the screen shown: with KINEMA_SYNC=sound
  // the status with the frame of the screen on the window.
  void PlaybackStatusChanged(const PlaybackStatus& status) override;

  // Looks for an ending that came (a signal, the display lost, an output that
  // failed) and leads the program out for it. Also at every idle and wait.
  void CheckEndings(machine::Machine& machine) override;
  // Lets the queued sound play out (not after a close), closes the window and
  // writes what is still pending (the WAV file). An error it returns has
  // been said on standard error.
  Status Finish() override;

  // The user closed the window (or another ending came): from then on the
  // program is led out through its own quit path.
  bool closed() const { return parts_.endings.closed(); }
  Ending ending() const { return parts_.endings.ending(); }
  SdlWindow* window() { return window_.window(); }
  SoundDevice* sound() { return parts_.sound->device(); }
  const SoundSyncStats& syncStats() const { return parts_.pacing.stats(); }
  const HostParts& parts() const override { return parts_; }
  HostParts& parts() override { return parts_; }
  // Called with each screen the window shows, as it shows it (measurements).
  void WatchShownScreens(std::function<void(const machine::ScreenImage&)> watch) { shownWatch_ = std::move(watch); }

 private:
  void Refresh(machine::Machine& machine) override;
  void SoundPlayed(machine::Machine& machine) override { ShowDue(machine); }
  bool LookAtEvents(machine::Machine& machine) override;
  void SleepUntil(int64_t wall) override { window_.SleepUntil(wall); }
  bool CanWake() const override { return window_.open(); }

  // Reads the window's events; true when a key for the machine came.
  bool Pump(machine::Machine& machine);
  // The window goes, the sound device too, and the keyboard holds ESC.
  void LeadOut(machine::Machine& machine, Ending why);
  // Shows the screen whose sound the speaker has reached (ScreenQueue).
  void ShowDue(machine::Machine& machine);
  // The player's last status on the title and the overlay, with the shown frame.
  void ShowStatus();
  // Puts `image` on the window (and tells the watch).
  void Put(const machine::ScreenImage& image);
  // The same, and a display lost meanwhile leads the program out.
  void Show(machine::Machine& machine, const machine::ScreenImage& image);

  HostParts parts_;
  PlayerWindow window_;
  int filmStep_ = 0;
  machine::ScreenImage screen_;  // read again at each refresh, in the same memory
  ScreenTiming timing_;
  ScreenQueue queue_;
  std::optional<PlaybackStatus> status_;  // the player's last
  std::function<void(const machine::ScreenImage&)> shownWatch_;
};

}  // namespace kinema::host
