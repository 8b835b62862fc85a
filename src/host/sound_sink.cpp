/*
 * Turns the sound settings into one sink, which the caller then drives only through the SoundSink
 * interface. Bytes given to Play go straight on to a WAV writer or a sound device, or are dropped.
 * The WAV sink swaps its writer as films begin, so it carries an earlier writer's failure over to
 * Health and Finish. Finish comes last, since it closes the writer or stops the device.
 */
#include "host/sound_sink.h"

#include <string>
#include <utility>

#include "film/wav_file.h"
#include "host/sdl_audio.h"

namespace kinema::host {

namespace {

// With a clock that does not follow the device, at most this much is queued.
constexpr double kFastClockQueueSeconds = 1.0;
// The limit for every clock mode other than Fast.
constexpr double kRealtimeQueueSeconds = 2.0;

class NoSound final : public SoundSink {
 public:
  void Play(const uint8_t*, size_t, uint32_t, uint8_t) override {}
  void LeadOut() override {}
  Status Finish(bool) override { return {}; }
  Status Health() const override { return {}; }
  std::optional<uint64_t> UnplayedBytes() const override { return std::nullopt; }
  SoundDevice* device() override { return nullptr; }
};

class WavSound final : public SoundSink {
 public:
  // The writer is made from path_, not from the moved-from argument, so path_ must stay declared
  // before wav_: members are initialised in declaration order.
  explicit WavSound(std::string path) : path_(std::move(path)), wav_(std::make_unique<film::WavWriter>(path_)) {}
  void Play(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override {
    wav_->Write(bytes, count, rateMilliHz, attenuation);
  }
  void LeadOut() override {}
  // The first film takes the writer made for PATH unless it is not film 0;
  // every later start closes the WAV before, even one of the same film
  // played again, which is then written afresh.
  void StartFilm(size_t index) override {
    // Closing comes before the new writer is made, because a film played again uses the same path.
    // Keep saves the result, which would otherwise go with the old writer.
    if (started_) Keep(wav_->Close());
    if (started_ || index != 0) wav_ = std::make_unique<film::WavWriter>(FilmWavPath(path_, index));
    started_ = true;
  }
  Status Finish(bool) override {
    Keep(wav_->Close());
    // Health rather than the last Close alone, so that an earlier film's failure is returned too.
    return Health();
  }
  Status Health() const override {
    if (failed_) return *failed_;
    if (wav_->error()) return *wav_->error();
    return {};
  }
  std::optional<uint64_t> UnplayedBytes() const override { return std::nullopt; }
  SoundDevice* device() override { return nullptr; }

 private:
  // The first failure of the films' WAVs is the run's.
  void Keep(Status closed) {
    if (!closed && !failed_) failed_ = closed.error();
  }

  std::string path_;
  bool started_ = false;
  std::unique_ptr<film::WavWriter> wav_;
  std::optional<Error> failed_;
};

class DeviceSound final : public SoundSink {
 public:
  DeviceSound(double reserveSeconds, double limitSeconds) : device_(reserveSeconds, limitSeconds) {}
  void Play(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override {
    device_.Play(bytes, count, rateMilliHz, attenuation);
  }
  void LeadOut() override { device_.Stop(); }
  Status Finish(bool playOut) override {
    // Draining must precede Stop; without `playOut` the device is stopped at once.
    if (playOut) device_.Drain();
    device_.Stop();
    return {};
  }
  Status Health() const override { return {}; }
  std::optional<uint64_t> UnplayedBytes() const override { return device_.UnplayedBytes(); }
  SoundDevice* device() override { return &device_; }

 private:
  SoundDevice device_;
};

}  // namespace

std::string FilmWavPath(const std::string& path, size_t index) {
  if (index == 0) return path;
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot counts only inside the last component and not as its first character after a slash:
  // "a.b/mix" (slash 3, dot 1) gives "a.b/mix-2", and "out/.wav" (slash 3, dot 4) gives
  // "out/.wav-2".
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const size_t at = extension ? dot : path.size();
  return path.substr(0, at) + "-" + std::to_string(index + 1) + path.substr(at);
}

std::unique_ptr<SoundSink> MakeSoundSink(const HostSettings& settings, double reserveSeconds) {
  switch (settings.audio) {
    case AudioOutput::Wav:
      return std::make_unique<WavSound>(settings.wavPath);
    case AudioOutput::Device: {
      bool fast = settings.machine.clock == machine::ClockMode::Fast;
      return std::make_unique<DeviceSound>(reserveSeconds, fast ? kFastClockQueueSeconds : kRealtimeQueueSeconds);
    }
    case AudioOutput::None:
      break;
  }
  return std::make_unique<NoSound>();
}

}  // namespace kinema::host
