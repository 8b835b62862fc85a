// WAV files of what the sound board plays: 16-bit little-endian stereo at
// the board's rate (rounded to whole hertz), the volume attenuation applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace kinema::film {

// The gain of attenuation step 0..15 in 1/32768 (3 dB a step; 0 is unity).
int32_t AttenuationGainQ15(uint8_t attenuation);

// Applies the attenuation to one big-endian 16-bit sample from the FIFO.
int16_t AttenuatedSample(uint8_t high, uint8_t low, uint8_t attenuation);

class WavWriter {
 public:
  explicit WavWriter(std::string path) : path_(std::move(path)) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // FIFO bytes in order (big-endian samples, left then right). The file is
  // opened with the rate of the first bytes.
  void Write(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation);
  // Closes the file; a run that played nothing still leaves an empty WAV.
  bool Close(std::string* error = nullptr);

 private:
  bool Open(uint32_t rateMilliHz);
  std::string path_;
  SNDFILE* file_ = nullptr;
  bool failed_ = false;
  int pendingByte_ = -1;  // a sample's first byte waiting for its second
};

}  // namespace kinema::film
