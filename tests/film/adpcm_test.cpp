// The ADPCM decoder as a value: the worked codes, the ranges its sample and
// step index are held in, and where DecodeBytes stops in a buffer too small.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "film/adpcm.h"

namespace kinema::film {
namespace {

TEST(AdpcmDecoder, WorkedValues) {
  AdpcmDecoder decoder;
  EXPECT_EQ(decoder.DecodeCode(0), 0x0020);
  EXPECT_EQ(decoder.sample, 2);
  EXPECT_EQ(decoder.stepIndex, 0);

  decoder.Reset();
  EXPECT_EQ(static_cast<uint16_t>(decoder.DecodeCode(8)), 0xFFE0);
  EXPECT_EQ(decoder.sample, -2);
  EXPECT_EQ(decoder.stepIndex, 0);

  decoder.Reset();
  uint8_t out[8];
  const uint8_t byte = 0x71;  // code 1, then code 7
  ASSERT_EQ(decoder.DecodeBytes(out, sizeof out, &byte, 1), 8u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0x00, 0x60, 0x00, 0x60, 0x02, 0x40, 0x02, 0x40}));
  EXPECT_EQ(decoder.sample, 36);
  EXPECT_EQ(decoder.stepIndex, 8);

  decoder.Reset();
  std::vector<int16_t> results;
  for (int i = 0; i < 6; ++i) results.push_back(decoder.DecodeCode(7));
  EXPECT_EQ(results, (std::vector<int16_t>{480, 1488, 3664, 8352, 16368, 16368}));
  EXPECT_EQ(decoder.sample, 1023);
  EXPECT_EQ(decoder.stepIndex, 48);
}

TEST(AdpcmDecoder, SampleAndIndexStayInTheirRanges) {
  AdpcmDecoder decoder;
  for (int i = 0; i < 40; ++i) decoder.DecodeCode(15);
  EXPECT_EQ(decoder.sample, -1024);
  EXPECT_EQ(decoder.stepIndex, 48);
  EXPECT_EQ(decoder.DecodeCode(15), -16384);
  // From the largest step, code 7 moves the sample up by 2,910: -1,024 + 2,910
  // is held at 1,023.
  EXPECT_EQ(decoder.DecodeCode(7), 16368);
  EXPECT_EQ(decoder.sample, 1023);
  for (int i = 0; i < 60; ++i) decoder.DecodeCode(0);
  EXPECT_EQ(decoder.stepIndex, 0);
  EXPECT_EQ(AdpcmStepTable[0], 16);
  EXPECT_EQ(AdpcmStepTable[12], 50);
  EXPECT_EQ(AdpcmStepTable[44], 1060);
  EXPECT_EQ(AdpcmStepTable[48], 1552);
  for (int i = 1; i < 49; ++i) EXPECT_GT(AdpcmStepTable[i], AdpcmStepTable[i - 1]);
}

// Nine bytes are 18 codes: 76 bytes, the 17th pair written twice. A smaller
// buffer (exactly its size on the heap, so a write past it stops the
// sanitizer build) takes the whole pairs that fit and no code after the
// first that does not; the decoder has then decoded only those codes.
TEST(AdpcmDecoder, DecodeBytesStopsBeforeTheFirstCodeThatDoesNotFit) {
  uint8_t input[9];
  for (int i = 0; i < 9; ++i) input[i] = static_cast<uint8_t>(0x1F + i * 29);
  AdpcmDecoder whole;
  uint8_t all[76];
  ASSERT_EQ(whole.DecodeBytes(all, sizeof all, input, 9), 76u);
  EXPECT_EQ(std::vector<uint8_t>(all + 64, all + 68), std::vector<uint8_t>(all + 68, all + 72));

  struct Case {
    size_t capacity;
    size_t written;
    int codes;
  };
  for (Case c : {Case{75, 72, 17}, Case{72, 72, 17}, Case{71, 64, 16}, Case{3, 0, 0}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.capacity);
    const std::unique_ptr<uint8_t[]> out(new uint8_t[c.capacity]);
    AdpcmDecoder decoder;
    ASSERT_EQ(decoder.DecodeBytes(out.get(), c.capacity, input, 9), c.written);
    EXPECT_EQ(std::vector<uint8_t>(out.get(), out.get() + c.written), std::vector<uint8_t>(all, all + c.written));
    AdpcmDecoder expected;
    for (int code = 0; code < c.codes; ++code) expected.DecodeCode(code % 2 == 0 ? input[code / 2] & 15 : input[code / 2] >> 4);
    EXPECT_EQ(decoder.sample, expected.sample);
    EXPECT_EQ(decoder.stepIndex, expected.stepIndex);
  }
}

}  // namespace
}  // namespace kinema::film
