// The ADPCM encoder: its decoder's state carries from call to call, and it
// ends where the player's decoder stands after the same codes.
#include <gtest/gtest.h>

#include <vector>

#include "encode/adpcm_encoder.h"
#include "film/adpcm.h"
#include "support/wav_files.h"

namespace kinema::tools {
namespace {

using kinema::testing::TestSound;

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
