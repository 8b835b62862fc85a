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

#include "host/back_ends.h"
#include "host/host_parts.h"
#include "host/host_settings.h"
#include "machine/machine.h"

namespace kinema::host {

class HeadlessHost final : public PlayerHost, public PlaybackStatusObserver, private WaitHooks {
 public:
  explicit HeadlessHost(const HostSettings& settings);
  ~HeadlessHost() override;

  void SetHostStrings(std::vector<std::string> strings) override {
    parts_.console.SetHostStrings(std::move(strings));
  }

  void ConsoleOut(const char* bytes, size_t count) override { parts_.console.Write(bytes, count); }
  uint64_t WaitUntil(machine::Machine& machine, uint64_t target) override;
  void AfterIdle(machine::Machine& machine) override;
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override;
  bool MayBringKeys() const override { return parts_.endings.closed(); }
  void PlaybackStatusChanged(const PlaybackStatus& status) override { parts_.SeeStatus(status); }

  void CheckEndings(machine::Machine& machine) override;
  // The WAV file is written whole.
  Status Finish() override;
  void StartFilm(size_t index, const std::string&) override { parts_.StartFilm(index); }
  int filmStep() const override { return 0; }
  const HostParts& parts() const override { return parts_; }
  HostParts& parts() override { return parts_; }

 private:
  void Refresh(machine::Machine& machine) override { parts_.Capture(machine); }
  bool LookAtEvents(machine::Machine&) override { return false; }
  void SleepUntil(int64_t wall) override;
  bool CanWake() const override { return false; }

  HostParts parts_;
};

}  // namespace kinema::host
