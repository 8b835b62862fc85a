// Where the sound board's output goes, as KINEMA_AUDIO chooses: the host's
// sound device, a WAV file, or nowhere. The three are siblings behind one
// interface; the host hands every byte that left the FIFO to the one it has.
//
// A file keeps every byte to the end of the run, also after the program was
// told to end; the device stops playing then (its later sound is dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "host/host_settings.h"

namespace kinema::host {

class SoundDevice;

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // Bytes that left the FIFO, in order, at the board's rate in millihertz,
  // with its volume attenuation 0..15.
  virtual void Play(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) = 0;
  // The program is being led out (a close, a signal, a failed output).
  virtual void LeadOut() = 0;
  // Film `index` (0 for the first) of several begins. A WAV file is one a
  // film: the first film's in PATH, film N's in PATH with "-N" before its
  // extension, each closed when the next begins (a film played again
  // writes its WAV again).
  virtual void StartFilm(size_t) {}
  // The run is over: what is queued plays out when `playOut`, what is still
  // pending is written.
  virtual Status Finish(bool playOut) = 0;
  // What went wrong with the output while the run went on, or ok.
  virtual Status Health() const = 0;
  // The bytes given to Play that the speaker has yet to hear, while sound
  // plays (or waits for the device's reserve); nullopt when nothing plays:
  // a file, no sound, a device that ran dry or stopped.
  virtual std::optional<uint64_t> UnplayedBytes() const = 0;
  // The device that plays the sound, when this sink is one (the pace of
  // virtual time may follow it); null otherwise.
  virtual SoundDevice* device() = 0;
};

// The sink the settings choose. `reserveSeconds`: the sound a device queues
// before it starts, and the level that the pace following it keeps.
std::unique_ptr<SoundSink> MakeSoundSink(const HostSettings& settings, double reserveSeconds);

// Where film `index` of several writes its WAV: `path` for the first, else
// "-N" (N = index + 1) before the extension of its last component
// ("out.wav", "out-2.wav"; "mix", "mix-2").
std::string FilmWavPath(const std::string& path, size_t index);

}  // namespace kinema::host
