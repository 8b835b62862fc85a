// The front end without a window: console text to standard output, a PNG of
// the screen whenever the machine idles with the screen changed, and the
// sound as a WAV file.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/console.h"
#include "host/host_settings.h"
#include "film/wav_file.h"
#include "machine/machine.h"

namespace kinema::host {

class HeadlessHost : public machine::Host {
 public:
  explicit HeadlessHost(const HostSettings& settings);

  void ConsoleOut(const char* bytes, size_t count) override;
  // Realtime clock without a window: sleep until the wall clock reaches the
  // virtual time, counted from the host's start.
  uint64_t WaitUntil(machine::Machine& machine, uint64_t target) override;
  void AfterIdle(machine::Machine& machine) override;
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override;

  // Writes what is still pending (the WAV file). Returns false on an error,
  // which it has reported on standard error.
  virtual bool Finish();
  int capturesWritten() const { return captureCount_; }
  const std::string& captureDir() const { return captureDir_; }

 protected:
  bool capturing() const { return !captureDir_.empty() && !captureFailed_; }
  // Writes the next PNG of the screen unless it equals the last one.
  void Capture(machine::ScreenImage image);

 private:
  void PrepareCaptureDir();

  bool utf8_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::string carry_;
  std::string captureDir_;
  int captureCount_ = 0;
  machine::ScreenImage lastCapture_;
  bool captureFailed_ = false;
  std::unique_ptr<film::WavWriter> wav_;
};

}  // namespace kinema::host
