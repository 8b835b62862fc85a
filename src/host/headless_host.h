// The host without a window: the console on standard output, the screen
// captures, the sound sink and the pace that the host settings choose. No
// person can bring keys, so a wait that nothing else can end is a halt; only
// an ending from outside (a signal, an output that failed) leads the program
// out early. Without the sound device no part of SDL is started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host_parts.h"
#include "host/host_settings.h"
#include "machine/machine.h"

namespace kinema::host {

class HeadlessHost final : public machine::Host, public PlaybackStatusObserver, private WaitHooks {
 public:
  explicit HeadlessHost(const HostSettings& settings);
  ~HeadlessHost() override;

  // The strings the host gave the player (its arguments, paths): where the
  // player prints them, their bytes pass unchanged (see ConsoleOutput).
  void SetHostStrings(std::vector<std::string> strings) { parts_.console.SetHostStrings(std::move(strings)); }

  void ConsoleOut(const char* bytes, size_t count) override { parts_.console.Write(bytes, count); }
  uint64_t WaitUntil(machine::Machine& machine, uint64_t target) override;
  void AfterIdle(machine::Machine& machine) override;
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override;
  bool MayBringKeys() const override { return parts_.endings.closed(); }
  void PlaybackStatusChanged(const PlaybackStatus& status) override { parts_.SeeStatus(status); }

  // Looks for an ending that came and leads the program out for it.
  void CheckEndings(machine::Machine& machine) override;
  // Lets the queued sound play out (not after an ending) and writes what is
  // still pending (the WAV file). An error it returns has been said.
  Status Finish();
  void StartFilm(size_t index, const std::string&) { parts_.StartFilm(index); }
  int filmStep() const { return 0; }
  const HostParts& parts() const { return parts_; }
  HostParts& parts() { return parts_; }

 private:
  void Refresh(machine::Machine& machine) override { parts_.Capture(machine); }
  bool LookAtEvents(machine::Machine&) override { return false; }
  void SleepUntil(int64_t wall) override;
  bool CanWake() const override { return false; }

  HostParts parts_;
};

}  // namespace kinema::host
