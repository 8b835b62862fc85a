/*
 * Expands packed 4-bit codes into big-endian stereo bytes, low nibble first. DecodeCode carries
 * the sample and step index across calls, while the repeat counter is local to one call.
 */
#include "film/adpcm.h"

#include "film/limits.h"

namespace kinema::film {

namespace {
inline void PutSamplePair(uint8_t* out, int16_t sample) {
  uint8_t high = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
  uint8_t low = static_cast<uint8_t>(sample & 0xFF);
  out[0] = high;  // left, big-endian
  out[1] = low;
  out[2] = high;  // right
  out[3] = low;
}
}  // namespace

size_t AdpcmDecoder::DecodeBytes(uint8_t* output, size_t capacity, const uint8_t* input, size_t count) {
  size_t written = 0;
  int repeat = 0;
  for (size_t i = 0; i < count; ++i) {
    for (int half = 0; half < 2; ++half) {
      bool repeats = repeat + 1 == kAdpcmRepeatEvery;
      // Checking before DecodeCode leaves the decoder state unadvanced for a code that does not
      // fit. The 17th code needs 8 bytes: 9 input bytes hold 18 codes and need 18 * 4 + 4 = 76.
      if (written + (repeats ? 8 : 4) > capacity) return written;
      uint16_t code = half == 0 ? (input[i] & 0x0F) : (input[i] >> 4);
      int16_t decoded = DecodeCode(code);
      PutSamplePair(output + written, decoded);
      written += 4;
      if (++repeat == kAdpcmRepeatEvery) {
        PutSamplePair(output + written, decoded);
        written += 4;
        repeat = 0;
      }
    }
  }
  return written;
}

}  // namespace kinema::film
