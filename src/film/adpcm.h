// The 4-bit ADPCM decoder (the OKI / Dialogic algorithm, on an 11-bit
// sample) as a value: every user owns its own state and carries it from
// frame to frame. The player decodes with it, and the encoder tries codes on
// copies of it, so a film plays as it was encoded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kinema::film {

inline constexpr int16_t AdpcmStepTable[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,
    371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

inline constexpr int16_t AdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// What a code's low three bits add to the sample (bit 3 takes it away) at
// each step index: step/8, and step/4, step/2 and step for bits 0, 1 and 2.
// It grows with the code, since step/4 + step/2 < step.
struct AdpcmDifferenceTable {
  int16_t of[49][8] = {};
  constexpr AdpcmDifferenceTable() {
    for (int index = 0; index < 49; ++index) {
      const int step = AdpcmStepTable[index];
      for (int code = 0; code < 8; ++code) {
        of[index][code] = static_cast<int16_t>(step / 8 + (code & 1 ? step / 4 : 0) + (code & 2 ? step / 2 : 0) +
                                               (code & 4 ? step : 0));
      }
    }
  }
};
inline constexpr AdpcmDifferenceTable AdpcmDifferences;

struct AdpcmDecoder {
  static constexpr int kSampleMin = -1024;
  static constexpr int kSampleMax = 1023;
  static constexpr int kStepIndexMax = 48;

  int16_t sample = 0;     // the 11-bit sample, -1024..1023
  int16_t stepIndex = 0;  // 0..48

  void Reset() { *this = AdpcmDecoder{}; }

  // Decodes the low 4 bits of `code`; returns the sample as 16 bits. Inline:
  // it runs for every sample played, and for every code the encoder keeps.
  int16_t DecodeCode(uint16_t code) {
    code &= 0x0F;
    const int diff = AdpcmDifferences.of[stepIndex][code & 7];
    sample = static_cast<int16_t>(std::clamp(code & 8 ? sample - diff : sample + diff, kSampleMin, kSampleMax));
    stepIndex = static_cast<int16_t>(std::clamp(stepIndex + AdpcmIndexTable[code], 0, kStepIndexMax));
    return static_cast<int16_t>(sample * 16);
  }

  // Decodes `count` bytes from `input` (low nibble first) into at most
  // `capacity` bytes at `output` as big-endian stereo pairs, every 17th
  // sample written twice (the repeat counter starts at 0 for every call),
  // and returns the bytes written. It stops before a code whose bytes would
  // not fit.
  size_t DecodeBytes(uint8_t* output, size_t capacity, const uint8_t* input, size_t count);
};

}  // namespace kinema::film
