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

// Where `target` lies from the state's sample: the codes that move toward
// it (0, those that add; or 8, those that take away) and the first of their
// differences that reaches it (8: none does). Each side's codes reach values
// in the order of the codes (the range's edges keep that order).
struct Aim {
  const State& state;
  int target;
  const int16_t* differences = film::AdpcmDifferences.of[state.stepIndex];
  int toward = target < state.sample ? 8 : 0;
  int above = 0;
  Aim(const State& from, int to) : state(from), target(to) {
    const int wanted = toward != 0 ? state.sample - target : target - state.sample;
    while (above < 8 && differences[above] < wanted) ++above;
  }
  // The squared error of the sample after `code` alone.
  int64_t ErrorOf(int code) const {
    const int difference = differences[code & 7];
    return Squared(std::clamp(code & 8 ? state.sample - difference : state.sample + difference,
                              film::AdpcmDecoder::kSampleMin, film::AdpcmDecoder::kSampleMax) -
                   target);
  }
};

// The least squared error of one code from `state` to `target`: the nearest
// code is next to where the target falls on its side, or the other side's
// nearest, where an edge holds that one at the sample.
int64_t BestLastError(const State& state, int target) {
  const Aim aim(state, target);
  int64_t best = aim.ErrorOf(aim.toward ^ 8);
  if (aim.above < 8) best = std::min(best, aim.ErrorOf(aim.toward | aim.above));
  if (aim.above > 0) best = std::min(best, aim.ErrorOf(aim.toward | (aim.above - 1)));
  return best;
}

int64_t BestError(const State& state, const int* targets, int depth);

// The code from `state` whose squared error to targets[0], with the least
// error over the `after` targets that follow, is least, the first code of
// equals; returns that error. A code's own error bounds its whole from below
// and grows, on each side of the sample, the further its difference lies
// from the target's: each side is searched outward from the target, to the
// first code that cannot come under the best so far.
int64_t LeastError(const State& state, const int* targets, int after, int& bestCode) {
  const Aim aim(state, targets[0]);
  bestCode = aim.toward | std::min(aim.above, 7);
  int64_t best = aim.ErrorOf(bestCode) + BestError(state.After(bestCode), targets + 1, after);
  // False once the codes further on this way cannot be better.
  auto consider = [&](int code) {
    const int64_t first = aim.ErrorOf(code);
    if (first > best) return false;
    if (code == bestCode || (first == best && code > bestCode)) return true;
    const int64_t error = first + BestError(state.After(code), targets + 1, after);
    if (error < best || (error == best && code < bestCode)) {
      best = error;
      bestCode = code;
    }
    return true;
  };
  for (int m = aim.above; m < 8 && consider(aim.toward | m); ++m) {
  }
  for (int m = aim.above - 1; m >= 0 && consider(aim.toward | m); --m) {
  }
  for (int m = 0; m < 8 && consider((aim.toward ^ 8) | m); ++m) {
  }
  return best;
}

// The least squared error reachable from `state` over the next `depth`
// targets.
int64_t BestError(const State& state, const int* targets, int depth) {
  if (depth == 0) return 0;
  if (depth == 1) return BestLastError(state, targets[0]);
  int code;
  return LeastError(state, targets, depth - 1, code);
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
    int bestCode;
    LeastError(state, &targets[i], depth, bestCode);
    decoder.DecodeCode(static_cast<uint16_t>(bestCode));
    state = {decoder.sample, decoder.stepIndex};
    out[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? bestCode : bestCode << 4);
  }
  return out;
}

}  // namespace kinema::tools
