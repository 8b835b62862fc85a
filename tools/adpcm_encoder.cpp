/*
 * Turns 16-bit samples into 4-bit codes by running a model of the decoder and searching for the
 * codes that track the targets best. For each target, all sixteen codes are decoded from the
 * current state, and a recursive search adds the least error that the following targets would
 * still cost. The winner is decoded once more to move the caller's state on, so every choice
 * starts from the sample the decoder will really hold.
 */
#include "adpcm_encoder.h"

#include <algorithm>

namespace kinema::tools {

const int16_t kAdpcmSteps[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
                                 80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,
                                 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
const int8_t kAdpcmIndexChanges[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// `code` must be 0 to 15, as it indexes the change table. Each quotient is truncated before the
// sum: at step 19, code 7 gives 2 + 4 + 9 + 19 = 34, where 19 * 15 / 8 would give 35. From sample
// 0 and index 0 (step 16), code 7 gives sample 30 and index 8.
AdpcmState AdpcmDecodeStep(AdpcmState state, int code) {
  const int step = kAdpcmSteps[state.stepIndex];
  int diff = step / 8;
  if (code & 1) diff += step / 4;
  if (code & 2) diff += step / 2;
  if (code & 4) diff += step;
  if (code & 8) diff = -diff;
  const int sample = std::clamp(state.sample + diff, -1024, 1023);
  const int index = std::clamp(state.stepIndex + kAdpcmIndexChanges[code], 0, 48);
  return {static_cast<int16_t>(sample), static_cast<int16_t>(index)};
}

namespace {

// Targets in the decoder's 11-bit units, held inside its range.
int Target(int16_t sample) { return std::clamp((sample + 8) >> 4, -1024, 1023); }

int64_t Squared(int value) { return int64_t{value} * value; }

// The least squared error reachable from `state` over the next `depth`
// targets.
int64_t BestError(AdpcmState state, const int* targets, int depth) {
  if (depth == 0) return 0;
  int64_t best = INT64_MAX;
  for (int code = 0; code < 16; ++code) {
    AdpcmState next = AdpcmDecodeStep(state, code);
    int64_t error = Squared(next.sample - targets[0]);
    // Later errors are squares and cannot be negative, so a code that already costs as much as the
    // best needs no deeper search.
    if (error >= best) continue;
    error += BestError(next, targets + 1, depth - 1);
    best = std::min(best, error);
  }
  return best;
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(const int16_t* samples, size_t count, AdpcmState& state, int lookahead) {
  std::vector<int> targets(count + 1 + static_cast<size_t>(std::max(lookahead, 0)), 0);
  for (size_t i = 0; i < count; ++i) targets[i] = Target(samples[i]);
  // A code of silence after an odd count goes toward where the signal was.
  if (count % 2 == 1) targets[count] = targets[count - 1];
  const size_t codes = count + count % 2;
  std::vector<uint8_t> out(codes / 2, 0);
  for (size_t i = 0; i < codes; ++i) {
    // The lookahead shrinks at the end so that the unused zero targets never sway a choice: four
    // codes with a lookahead of 1 get depths 1, 1, 1, 0. A negative lookahead counts as 0.
    const int depth = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(lookahead, 0)), codes - 1 - i));
    int bestCode = 0;
    int64_t best = INT64_MAX;
    for (int code = 0; code < 16; ++code) {
      AdpcmState next = AdpcmDecodeStep(state, code);
      int64_t error = Squared(next.sample - targets[i]);
      // Equal errors are passed over as well, so the lowest code wins a tie.
      if (error >= best) continue;
      error += BestError(next, &targets[i + 1], depth);
      if (error < best) {
        best = error;
        bestCode = code;
      }
    }
    state = AdpcmDecodeStep(state, bestCode);
    // Codes 5 and then 10 make the byte 0xA5; the OR relies on the bytes starting at zero.
    out[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? bestCode : bestCode << 4);
  }
  return out;
}

}  // namespace kinema::tools
