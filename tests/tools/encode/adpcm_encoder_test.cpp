// The ADPCM encoder: its codes are those a search of every code sequence
// with the player's decoder picks, its decoder's state carries from call to
// call, and it ends where the player's decoder stands after the same codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "encode/adpcm_encoder.h"
#include "film/adpcm.h"
#include "support/wav_files.h"

namespace kinema::tools {
namespace {

using kinema::testing::TestSound;

int64_t Squared(int value) { return int64_t{value} * value; }

// The least squared error over the next `depth` targets, every code tried
// on the player's decoder.
int64_t LeastError(const film::AdpcmDecoder& decoder, const std::vector<int>& targets, size_t at, int depth) {
  if (depth == 0 || at >= targets.size()) return 0;
  int64_t best = INT64_MAX;
  for (uint16_t code = 0; code < 16; ++code) {
    film::AdpcmDecoder next = decoder;
    next.DecodeCode(code);
    best = std::min(best, Squared(next.sample - targets[at]) + LeastError(next, targets, at + 1, depth - 1));
  }
  return best;
}

// Each code the first of those whose error, with the best `lookahead` codes
// after it, is least.
std::vector<uint8_t> SearchedCodes(const std::vector<int16_t>& samples, int lookahead) {
  std::vector<int> targets;
  for (int16_t s : samples) targets.push_back(std::clamp((s + 8) >> 4, -1024, 1023));
  film::AdpcmDecoder decoder;
  std::vector<uint8_t> out(samples.size() / 2, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    uint16_t bestCode = 0;
    int64_t best = INT64_MAX;
    for (uint16_t code = 0; code < 16; ++code) {
      film::AdpcmDecoder next = decoder;
      next.DecodeCode(code);
      const int64_t error = Squared(next.sample - targets[i]) + LeastError(next, targets, i + 1, lookahead);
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

TEST(AdpcmEncoder, PicksTheCodesThatEverySequenceSearchedPicks) {
  std::mt19937 random(77);
  std::vector<int16_t> noise(1200), edges, tones = TestSound(15600, 1, 1200);
  for (int16_t& s : noise) s = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
  // Held at either edge of the 11-bit range, and leaping from one to the other.
  for (int16_t level : {-32768, 32767, -16384, 16368, 0, -32768, 32767, 1}) edges.insert(edges.end(), 150, level);
  for (const std::vector<int16_t>* input : {&noise, &edges, &tones}) {
    for (int lookahead : {0, 1, 2}) {
      ASSERT_EQ(input->size(), 1200u);
      const std::vector<int16_t> part(input->begin(), input->begin() + (lookahead == 2 ? 300 : 1200));
      film::AdpcmDecoder decoder;
      EXPECT_EQ(EncodeAdpcm(part.data(), part.size(), decoder, lookahead), SearchedCodes(part, lookahead))
          << "lookahead " << lookahead;
    }
  }
}

TEST(AdpcmEncoder, TheDecoderCarriesFromCallToCall) {
  // A loud, fast signal, so that the clamps of the sample and of the step
  // index are reached.
  std::vector<int16_t> input = TestSound(15600, 1, 3000);
  for (size_t i = 1000; i < 1200; ++i) input[i] = static_cast<int16_t>(i % 2 ? 32767 : -32768);
  film::AdpcmDecoder first, whole;
  std::vector<uint8_t> codes = EncodeAdpcm(input.data(), 1500, first);
  const std::vector<uint8_t> rest = EncodeAdpcm(input.data() + 1500, 1500, first);
  codes.insert(codes.end(), rest.begin(), rest.end());
  EXPECT_EQ(codes, EncodeAdpcm(input.data(), input.size(), whole)) << "the state carries from call to call";
  // The encoder leaves its decoder where the player's stands after the codes.
  film::AdpcmDecoder player;
  for (size_t i = 0; i < input.size(); ++i) {
    player.DecodeCode(static_cast<uint16_t>(i % 2 == 0 ? codes[i / 2] & 15 : codes[i / 2] >> 4));
  }
  EXPECT_EQ(player.sample, whole.sample);
  EXPECT_EQ(player.stepIndex, whole.stepIndex);
}

}  // namespace
}  // namespace kinema::tools
