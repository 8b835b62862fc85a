// The VPK frame decoder: the coding's worked example and rules, what a short
// or damaged stream shows, and agreement with the step-by-step form on random
// streams. Pictures and streams are exact-size heap buffers, so any read or
// write outside them stops the sanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "film/vpk_decoder.h"
#include "support/pictures.h"

namespace kinema {
using namespace film;
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RandomBytes;
constexpr int32_t kPicture = kVpkPictureBytes;

// The decoding as the coding describes it, one test per code byte and per
// literal pixel, with this decoder's rules for what the coding leaves open:
// references outside the picture give the previous picture's pixel at the same
// position, a low nibble after the last position is ignored, and a stream that
// ends early leaves the rest as the previous picture.
Bytes DecodeByStep(const Bytes& previous, const Bytes& codes, const Bytes& currentBefore) {
  Bytes current = currentBefore;
  size_t next = 0;
  int32_t pos = 0;
  bool literal = false;
  auto copy = [&](unsigned nibble) {
    int32_t from = pos + VpkOffsetTable[nibble];
    const Bytes* picture = nibble <= 5 ? &current : &previous;
    if (from < 0 || from + 1 >= kPicture) {
      from = pos;
      picture = &previous;
    }
    const uint8_t first = (*picture)[from], second = (*picture)[from + 1];
    current[pos] = first;
    current[pos + 1] = second;
    pos += 2;
  };
  while (pos < kPicture) {
    if (literal) {
      if (next + 2 > codes.size()) break;
      current[pos] = codes[next];
      current[pos + 1] = codes[next + 1];
      literal = (codes[next + 1] & 1) == 0;
      next += 2;
      pos += 2;
      continue;
    }
    if (next >= codes.size()) break;
    const uint8_t code = codes[next++];
    if (code >> 4 == 13) {
      literal = true;
      continue;
    }
    copy(code >> 4);
    if (pos >= kPicture) break;
    if ((code & 15) == 13) {
      literal = true;
    } else {
      copy(code & 15);
    }
  }
  for (; pos < kPicture; ++pos) current[pos] = previous[pos];
  return current;
}

Bytes Decode(const Bytes& previous, const Bytes& codes, Bytes current) {
  // A copy of exactly the stream's length: a vector that grew may hold spare
  // capacity behind its last byte, where a stray read would go unnoticed.
  const std::unique_ptr<uint8_t[]> stream(new uint8_t[codes.size()]);
  std::copy(codes.begin(), codes.end(), stream.get());
  DecodeVpkFrame(current.data(), previous.data(), stream.get(), codes.size());
  return current;
}

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

class VpkDecoder : public ::testing::Test {
 protected:
  std::mt19937 random{11};
  const Bytes previous = RandomBytes(kPicture, random);
  const Bytes garbage = RandomBytes(kPicture, random);

  Bytes PixelAt(const Bytes& picture, int32_t pos) { return Bytes(picture.begin() + pos, picture.begin() + pos + 2); }
};

TEST_F(VpkDecoder, SixByteExampleGivesFivePixelsAndTheRestStaysThePreviousPicture) {
  const Bytes current = Decode(previous, {0x6D, 0x12, 0x34, 0xAB, 0xCD, 0x55}, garbage);
  EXPECT_EQ(PixelAt(current, 0), PixelAt(previous, 0));
  EXPECT_EQ(PixelAt(current, 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(PixelAt(current, 4), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(PixelAt(current, 6), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(PixelAt(current, 8), (Bytes{0xAB, 0xCD}));
  // The stream ended at pos 10.
  EXPECT_TRUE(std::equal(current.begin() + 10, current.end(), previous.begin() + 10));
}

TEST_F(VpkDecoder, AllSamePositionCodesReproduceThePreviousPicture) {
  EXPECT_EQ(Decode(previous, Repeat(0x66, 7680), garbage), previous);
}

TEST_F(VpkDecoder, EscapeInEitherNibble) {
  const Bytes lead = Repeat(0x66, 300);  // pos 1200, away from the picture's edges
  // 0xD5: the run starts at once and the 5 produces nothing.
  Bytes current = Decode(previous, Join({lead, {0xD5, 0x12, 0x35, 0x66}}), garbage);
  EXPECT_EQ(PixelAt(current, 1200), (Bytes{0x12, 0x35}));
  EXPECT_EQ(PixelAt(current, 1202), PixelAt(previous, 1202));
  // 0x5D: one copy of the left neighbour, then the run.
  current = Decode(previous, Join({lead, {0x5D, 0x12, 0x34, 0x56, 0x79, 0x66}}), garbage);
  EXPECT_EQ(PixelAt(current, 1200), PixelAt(previous, 1198));
  EXPECT_EQ(PixelAt(current, 1202), (Bytes{0x12, 0x34}));
  EXPECT_EQ(PixelAt(current, 1204), (Bytes{0x56, 0x79}));
  EXPECT_EQ(PixelAt(current, 1206), PixelAt(previous, 1206));
}

TEST_F(VpkDecoder, OffsetsRunAcrossLineEnds) {
  // pos 768 is the first pixel of line 3: nibble 5 copies the last pixel of line 2.
  Bytes current = Decode(previous, Join({Repeat(0x66, 192), {0x50}}), garbage);
  EXPECT_EQ(PixelAt(current, 768), PixelAt(previous, 766));
  EXPECT_EQ(PixelAt(current, 770), PixelAt(previous, 258));
  // At the last pixel of line 3 (pos 1022), nibble 7 reads the first pixel of line 4.
  current = Decode(previous, Join({Repeat(0x66, 255), {0x67}}), garbage);
  EXPECT_EQ(PixelAt(current, 1022), PixelAt(previous, 1024));
}

TEST_F(VpkDecoder, LiteralRunToTheEndFillsThePictureAndIgnoresTheRest) {
  Bytes literals = RandomBytes(kPicture, random);
  for (size_t i = 1; i < literals.size(); i += 2) literals[i] &= 0xFE;
  const Bytes current = Decode(previous, Join({{0xD0}, literals, {0x00, 0x01, 0x22}}), garbage);
  EXPECT_EQ(current, literals);
}

TEST_F(VpkDecoder, ReferencesOutsideThePictureGiveThePreviousPixelThere) {
  const struct {
    int32_t pos;
    uint8_t nibble;
    int32_t expectedFrom;  // position in the previous picture
  } cases[] = {
      {0, 0, 0},          {0, 5, 0},          {2, 4, 2},          {256, 1, 256},  {510, 0, 510},
      {0, 14, 0},         {0, 15, 0},         {30718, 7, 30718},  {30716, 8, 30716},
      {30464, 9, 30718},  {30466, 9, 30466},  {30462, 9, 30716},  {30464, 10, 30464}, {30206, 12, 30718},
      {30208, 12, 30208}, {30718, 14, 30717}, {30718, 6, 30718},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nibble " << int{c.nibble} << " at " << c.pos);
    // Same-position copies up to `pos`, then a code byte that starts with the probe.
    Bytes codes = Repeat(0x66, static_cast<size_t>(c.pos / 4));
    if (c.pos % 4 == 0) {
      codes.push_back(static_cast<uint8_t>(c.nibble << 4 | 6));
    } else {
      codes.push_back(static_cast<uint8_t>(0x60 | c.nibble));
    }
    codes.insert(codes.end(), 7680, 0x66);
    const Bytes current = Decode(previous, codes, garbage);
    EXPECT_EQ(PixelAt(current, c.pos), PixelAt(previous, c.expectedFrom));
  }
}

TEST_F(VpkDecoder, UndefinedNibblesCopyTheStraddlingPairInside) {
  // pos 2000: the low byte of the previous pixel to the left and the high byte at the same place.
  const Bytes current = Decode(previous, Join({Repeat(0x66, 500), {0xEF}}), garbage);
  EXPECT_EQ(PixelAt(current, 2000), PixelAt(previous, 1999));
  EXPECT_EQ(PixelAt(current, 2002), PixelAt(previous, 2001));
}

TEST_F(VpkDecoder, LowNibbleAfterTheLastPositionIsIgnored) {
  for (uint8_t last : {0x60, 0x6D, 0x6C, 0x65}) {
    SCOPED_TRACE(::testing::Message() << std::hex << int{last});
    // One literal pixel puts the high nibble of the last code byte at 30,718;
    // its low nibble would be the 15,361st pixel.
    Bytes expected = previous;
    expected[0] = 0x12;
    expected[1] = 0x35;
    EXPECT_EQ(Decode(previous, Join({{0xD6, 0x12, 0x35}, Repeat(0x66, 7679), {last, 0x12, 0x34}}), garbage), expected);
  }
}

TEST_F(VpkDecoder, StreamThatEndsEarlyLeavesThePreviousPicture) {
  const struct {
    Bytes codes;
    int32_t decodedBytes;  // bytes of the picture the stream still gives
  } cases[] = {
      {{}, 0},
      {{0xD0}, 0},
      {{0xD0, 0x12}, 0},              // half a literal pixel
      {{0xD0, 0x12, 0x34, 0x56}, 2},  // and one more half
      {{0x0D, 0x12}, 2},
      {Repeat(0x55, 3000), 12000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codes.size() << " stream bytes");
    const Bytes current = Decode(previous, c.codes, garbage);
    EXPECT_TRUE(std::equal(current.begin() + c.decodedBytes, current.end(), previous.begin() + c.decodedBytes));
  }
}

// Random streams, with lengths from a few bytes to more than a picture needs,
// biased in turn towards escapes, towards the nibbles that reach outside the
// picture and towards plain random bytes.
TEST_F(VpkDecoder, MatchesTheStepFormOnRandomStreams) {
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const size_t length = round < 20 ? random() % 64 : random() % 40000;
    Bytes codes = RandomBytes(length, random);
    for (auto& byte : codes) {
      switch (round % 4) {
        case 1:  // mostly same-position copies, some escapes and literal pixels ending runs
          if (random() % 4) byte = random() % 8 ? 0x66 : 0xD1;
          break;
        case 2:  // only the nibbles that reach furthest and the undefined ones
          byte = static_cast<uint8_t>((random() % 2 ? 0 : 12 + random() % 4) << 4 | (random() % 2 ? 0 : 12 + random() % 4));
          if (byte >> 4 == 13 || (byte & 15) == 13) byte = 0xCE;
          break;
        case 3:  // literal pixels whose flag rarely ends the run
          if (byte % 3) byte &= 0xFE;
          break;
        default:
          break;
      }
    }
    const Bytes before = RandomBytes(kPicture, random);
    ASSERT_EQ(Decode(previous, codes, before), DecodeByStep(previous, codes, before));
  }
}

}  // namespace
}  // namespace kinema
