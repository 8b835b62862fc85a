// The sound board's output on the host's sound device (SDL2 audio queue).
//
// The device opens at the board's rate with the first sound (SDL converts when
// the device refuses that rate) and plays 16-bit stereo with the board's volume
// attenuation applied. It starts only when a small reserve of sound is queued,
// and stops again when it runs dry (a pause of the player, a starved machine),
// so a start never begins with a gap and the delay of the sound behind the
// picture is always that reserve.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "film/fifo_samples.h"

namespace kinema::host {

class SoundDevice {
 public:
  // `reserveSeconds`: the sound queued before the device starts, and the level
  // that the clock keeps the queue near. `limitSeconds`: with a clock that does
  // not follow the device (the fast clock), Play waits while more is queued.
  SoundDevice(double reserveSeconds, double limitSeconds);
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Bytes that left the FIFO: big-endian 16-bit samples, left then right.
  void Play(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation);
  // Starts the device once the reserve is queued; stops it when it ran dry.
  void Service();
  // True while the device plays (the queue level then means something).
  bool running() const { return device_ != 0 && running_; }
  // True once sound has come (the device may still wait for its reserve).
  bool open() const { return device_ != 0 || !early_.empty(); }
  double QueuedSeconds() const;
  // The bytes given to Play (four a sample pair, as the FIFO's) that are yet
  // to be played: queued, or waiting for the reserve; nullopt while nothing
  // plays or waits to (none came, it ran dry, it was stopped).
  std::optional<uint64_t> UnplayedBytes() const;
  // Lets what is queued play out, then closes. A device that stopped taking
  // sound is given up on once the queue should long have played.
  void Drain();
  // Closes at once; later sound is dropped.
  void Stop();
  bool failed() const { return failed_; }
  int frequency() const { return frequency_; }

 private:
  bool Open();
  void Close();
  void Queue(const int16_t* samples, size_t count);

  double reserveSeconds_;
  double limitSeconds_;
  SDL_AudioDeviceID device_ = 0;
  uint32_t rateMilliHz_ = 0;
  int frequency_ = 0;
  bool running_ = false;
  bool failed_ = false;
  bool stopped_ = false;
  film::FifoSamples fifo_;
  std::vector<int16_t> samples_;
  // Sound that came before the device opened: it opens with the reserve in
  // hand, so that it never starts by playing silence of its own.
  std::vector<int16_t> early_;
};

}  // namespace kinema::host
