#include "encode/adpcm_encoder.h"

#include <algorithm>

namespace kinema::tools {

namespace {

// Targets in the decoder's 11-bit units, held inside its range.
int Target(int16_t sample) { return std::clamp((sample + 8) >> 4, -1024, 1023); }

int64_t Squared(int value) { return int64_t{value} * value; }

// The least squared error reachable from `decoder` over the next `depth`
// targets.
int64_t BestError(const film::AdpcmDecoder& decoder, const int* targets, int depth) {
  if (depth == 0) return 0;
  int64_t best = INT64_MAX;
  for (uint16_t code = 0; code < 16; ++code) {
    film::AdpcmDecoder next = decoder;
    next.DecodeCode(code);
    int64_t error = Squared(next.sample - targets[0]);
    if (error >= best) continue;
    error += BestError(next, targets + 1, depth - 1);
    best = std::min(best, error);
  }
  return best;
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(const int16_t* samples, size_t count, film::AdpcmDecoder& decoder, int lookahead) {
  std::vector<int> targets(count + 1 + static_cast<size_t>(std::max(lookahead, 0)), 0);
  for (size_t i = 0; i < count; ++i) targets[i] = Target(samples[i]);
  // A code of silence after an odd count goes toward where the signal was.
  if (count % 2 == 1) targets[count] = targets[count - 1];
  const size_t codes = count + count % 2;
  std::vector<uint8_t> out(codes / 2, 0);
  for (size_t i = 0; i < codes; ++i) {
    const int depth = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(lookahead, 0)), codes - 1 - i));
    uint16_t bestCode = 0;
    int64_t best = INT64_MAX;
    for (uint16_t code = 0; code < 16; ++code) {
      film::AdpcmDecoder next = decoder;
      next.DecodeCode(code);
      int64_t error = Squared(next.sample - targets[i]);
      if (error >= best) continue;
      error += BestError(next, &targets[i + 1], depth);
      if (error < best) {
        best = error;
        bestCode = code;
      }
    }
    decoder.DecodeCode(bestCode);
    out[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? bestCode : bestCode << 4);
  }
  return out;
}

}  // namespace kinema::tools
