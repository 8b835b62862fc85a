#include "encode/adpcm_encoder.h"

#include <algorithm>

namespace kinema::tools {

namespace {

// Targets in the decoder's 11-bit units, held inside its range.
int Target(int16_t sample) { return std::clamp((sample + 8) >> 4, -1024, 1023); }

int64_t Squared(int value) { return int64_t{value} * value; }

// The decoder's step, as film::AdpcmDecoder::DecodeCode takes it, on the
// search's own copies.
struct State {
  int sample, stepIndex;
  State After(int code) const {
    const int difference = film::AdpcmDifferences.of[stepIndex][code & 7];
    return {std::clamp(code & 8 ? sample - difference : sample + difference, film::AdpcmDecoder::kSampleMin,
                       film::AdpcmDecoder::kSampleMax),
            std::clamp(stepIndex + film::AdpcmIndexTable[code], 0, film::AdpcmDecoder::kStepIndexMax)};
  }
};

// The least squared error of one code from `state` to `target`. The codes
// that add reach values at or above the sample, those that take away values
// at or below it, each side in the order of its codes (the range's edges keep
// that order): the nearest is next to where the target falls on its side, or
// the other side's nearest, where an edge holds that one at the sample.
int64_t BestLastError(const State& state, int target) {
  const int16_t* differences = film::AdpcmDifferences.of[state.stepIndex];
  const int distance = target - state.sample;
  const int sign = distance < 0 ? -1 : 1;
  const int wanted = sign * distance;
  auto errorOf = [&](int direction, int code) {
    return Squared(std::clamp(state.sample + direction * differences[code], film::AdpcmDecoder::kSampleMin,
                              film::AdpcmDecoder::kSampleMax) -
                   target);
  };
  int above = 0;  // the first difference that reaches the target
  while (above < 8 && differences[above] < wanted) ++above;
  int64_t best = errorOf(-sign, 0);
  if (above < 8) best = std::min(best, errorOf(sign, above));
  if (above > 0) best = std::min(best, errorOf(sign, above - 1));
  return best;
}

// The least squared error reachable from `state` over the next `depth`
// targets.
int64_t BestError(const State& state, const int* targets, int depth) {
  if (depth == 0) return 0;
  if (depth == 1) return BestLastError(state, targets[0]);
  int64_t best = INT64_MAX;
  for (int code = 0; code < 16; ++code) {
    const State next = state.After(code);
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
  State state{decoder.sample, decoder.stepIndex};
  for (size_t i = 0; i < codes; ++i) {
    const int depth = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(lookahead, 0)), codes - 1 - i));
    int bestCode = 0;
    int64_t best = INT64_MAX;
    for (int code = 0; code < 16; ++code) {
      const State next = state.After(code);
      int64_t error = Squared(next.sample - targets[i]);
      if (error >= best) continue;
      error += BestError(next, &targets[i + 1], depth);
      if (error < best) {
        best = error;
        bestCode = code;
      }
    }
    decoder.DecodeCode(static_cast<uint16_t>(bestCode));
    state = {decoder.sample, decoder.stepIndex};
    out[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? bestCode : bestCode << 4);
  }
  return out;
}

}  // namespace kinema::tools
