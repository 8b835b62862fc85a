// The 4-bit ADPCM decoder (the OKI / Dialogic algorithm, on an 11-bit
// sample) as a value: every user owns its own state and carries it from
// frame to frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinema::film {

extern const int16_t AdpcmStepTable[49];
extern const int16_t AdpcmIndexTable[16];

struct AdpcmDecoder {
  int16_t sample = 0;     // the 11-bit sample, -1024..1023
  int16_t stepIndex = 0;  // 0..48

  void Reset() { *this = AdpcmDecoder{}; }

  // Decodes the low 4 bits of `code`; returns the sample as 16 bits.
  int16_t DecodeCode(uint16_t code);

  // Decodes `count` bytes from `input` (low nibble first) into at most
  // `capacity` bytes at `output` as big-endian stereo pairs, every 17th
  // sample written twice (the repeat counter starts at 0 for every call),
  // and returns the bytes written. It stops before a code whose bytes would
  // not fit.
  size_t DecodeBytes(uint8_t* output, size_t capacity, const uint8_t* input, size_t count);
};

}  // namespace kinema::film
