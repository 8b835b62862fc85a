#include "film/adpcm.h"

#include "film/limits.h"

namespace kinema::film {

const int16_t AdpcmStepTable[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,
    371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

const int16_t AdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {
constexpr int16_t kSampleMax = 1023;
constexpr int16_t kSampleMin = -1024;
constexpr int16_t kStepIndexMax = 48;

inline void PutSamplePair(uint8_t* out, int16_t sample) {
  uint8_t high = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
  uint8_t low = static_cast<uint8_t>(sample & 0xFF);
  out[0] = high;  // left, big-endian
  out[1] = low;
  out[2] = high;  // right
  out[3] = low;
}
}  // namespace

int16_t AdpcmDecoder::DecodeCode(uint16_t code) {
  code &= 0x0F;
  int16_t step = AdpcmStepTable[stepIndex];
  int16_t diff = static_cast<int16_t>(step / 8);
  if (code & 1) diff = static_cast<int16_t>(diff + step / 4);
  if (code & 2) diff = static_cast<int16_t>(diff + step / 2);
  if (code & 4) diff = static_cast<int16_t>(diff + step);
  if (code & 8) diff = static_cast<int16_t>(-diff);
  int16_t newSample = static_cast<int16_t>(sample + diff);
  int16_t index = static_cast<int16_t>(stepIndex + AdpcmIndexTable[code]);
  if (newSample > kSampleMax) newSample = kSampleMax;
  if (newSample < kSampleMin) newSample = kSampleMin;
  if (index > kStepIndexMax) index = kStepIndexMax;
  if (index < 0) index = 0;
  stepIndex = index;
  sample = newSample;
  return static_cast<int16_t>(newSample * 16);
}

size_t AdpcmDecoder::DecodeBytes(uint8_t* output, size_t capacity, const uint8_t* input, size_t count) {
  size_t written = 0;
  int repeat = 0;
  for (size_t i = 0; i < count; ++i) {
    for (int half = 0; half < 2; ++half) {
      bool repeats = repeat + 1 == kAdpcmRepeatEvery;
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
