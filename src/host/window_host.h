// The front end for a person in front of the machine: the emulated screen in a
// window, the sound board on the sound device, keys from the keyboard, and
// virtual time that follows the wall clock (and, with sound, the device).
// Each part is there when the settings ask for it; what the headless front
// end does (console, PNG captures, WAV file) it does as well.
#pragma once

#include <memory>
#include <string>

#include "host/headless_host.h"
#include "host/realtime_clock.h"
#include "host/sdl_audio.h"
#include "host/sdl_window.h"

namespace kinema::host {

// True when a window could be opened: DISPLAY or WAYLAND_DISPLAY is set and
// SDL's video starts.
bool DisplayReachable();

// The window's title for the player's command line: "KINEMA - FILM.VPK".
std::string WindowTitle(int argc, const char* const* argv);

// How well the picture followed the sound (for measurements).
struct SoundSyncStats {
  double minQueueSeconds = 1e9;  // while the device played, after it settled
  double maxQueueSeconds = 0;
  double minRate = 1, maxRate = 1;
  int deviceStarts = 0;  // the first start, and one after every time it ran dry
  long wakeups = 0;      // times the realtime wait woke up
};

class WindowHost : public HeadlessHost {
 public:
  static constexpr double kSoundReserveSeconds = 0.08;

  WindowHost(const HostSettings& settings, std::string title);
  ~WindowHost() override;

  // Opens the window when the settings want one; false with the reason.
  bool Open(std::string* error);

  uint64_t WaitUntil(machine::Machine& machine, uint64_t target) override;
  void AfterIdle(machine::Machine& machine) override;
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override;
  bool MayBringKeys() const override { return window_ != nullptr || closed_; }
  // Lets the queued sound play out (not after a close), closes the window.
  bool Finish() override;

  // The user closed the window: from then on the program is led out through
  // its own quit path.
  bool closed() const { return closed_; }
  SdlWindow* window() { return window_.get(); }
  SoundDevice* sound() { return sound_.get(); }
  const SoundSyncStats& syncStats() const { return stats_; }

 private:
  // Handles the window's events; true when a key for the machine came.
  bool Pump(machine::Machine& machine);
  void Refresh(machine::Machine& machine);
  void CloseWindow(machine::Machine& machine);
  uint64_t WaitAfterClose(machine::Machine& machine, uint64_t target);
  void FollowSound(int64_t wall);
  void SaveScreenshot();
  void SleepUntil(int64_t wall);

  bool wantWindow_;
  std::string title_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<SoundDevice> sound_;
  RealtimeClock clock_;
  SoundQueueControl control_{kSoundReserveSeconds};
  SoundSyncStats stats_;
  int64_t runningSince_ = -1;
  bool closed_ = false;
  int64_t closedAt_ = 0;
  int64_t lastPump_ = 0;
  bool redraw_ = false;
  bool eventsWaiting_ = true;
};

}  // namespace kinema::host
