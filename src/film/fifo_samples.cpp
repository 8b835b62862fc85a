/*
 * Pairs FIFO bytes into samples and scales each by a gain looked up from its attenuation step. A
 * byte left over from one piece waits in pendingByte_ for the next Take.
 */
#include "film/fifo_samples.h"

#include <array>
#include <cmath>

namespace kinema::film {

int32_t AttenuationGainQ15(uint8_t attenuation) {
  static const auto table = [] {
    std::array<int32_t, 16> gains{};
    for (int a = 0; a < 16; ++a) gains[static_cast<size_t>(a)] = static_cast<int32_t>(std::lround(32768.0 * std::pow(2.0, -a / 2.0)));
    return gains;
  }();
  return table[attenuation & 0x0F];
}

int16_t AttenuatedSample(uint8_t high, uint8_t low, uint8_t attenuation) {
  int32_t sample = static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
  if ((attenuation & 0x0F) == 0) return static_cast<int16_t>(sample);
  // The product stays within 32 bits, since no gain exceeds 32768. Division rounds toward zero: at
  // step 2 the gain is 16384, so -3 becomes -1.
  return static_cast<int16_t>((sample * AttenuationGainQ15(attenuation)) / 32768);
}

void FifoSamples::Take(const uint8_t* bytes, size_t count, uint8_t attenuation, std::vector<int16_t>& samples) {
  size_t i = 0;
  // An empty piece must leave the waiting byte alone. Pieces of 3 and 1 bytes give one sample
  // each.
  if (pendingByte_ >= 0 && count > 0) {
    samples.push_back(AttenuatedSample(static_cast<uint8_t>(pendingByte_), bytes[0], attenuation));
    pendingByte_ = -1;
    i = 1;
  }
  for (; i + 1 < count; i += 2) samples.push_back(AttenuatedSample(bytes[i], bytes[i + 1], attenuation));
  if (i < count) pendingByte_ = bytes[i];
}

}  // namespace kinema::film
