// The sound board's FIFO bytes as 16-bit samples: big-endian, left then
// right, with the board's volume attenuation applied. Every place that hears
// the board (the WAV file, the sound device, the web page) turns its bytes
// into samples here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinema::film {

// The gain of attenuation step 0..15 in 1/32768 (3 dB a step; 0 is unity).
int32_t AttenuationGainQ15(uint8_t attenuation);

// Applies the attenuation to one big-endian 16-bit sample from the FIFO.
int16_t AttenuatedSample(uint8_t high, uint8_t low, uint8_t attenuation);

// Bytes in the pieces they left the FIFO in; a sample may be split between
// two pieces.
class FifoSamples {
 public:
  // Appends the samples that `bytes` complete to `samples`.
  void Take(const uint8_t* bytes, size_t count, uint8_t attenuation, std::vector<int16_t>& samples);

 private:
  int pendingByte_ = -1;  // a sample's first byte waiting for its second
};

}  // namespace kinema::film
