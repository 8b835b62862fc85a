// FilePixel to ScreenPixel conversion: the worked values, in place and into a
// separate buffer, odd and short lengths, against the plain per-step form.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "film/pixels.h"
#include "support/pictures.h"

namespace kinema {
using namespace film;
namespace {

using testing::RandomBytes;

// The conversion as the format describes it: byteCount / 4 steps of two
// big-endian FilePixels, each written back as a little-endian ScreenPixel.
void ConvertPixelsByStep(uint8_t* destination, const uint8_t* source, int32_t byteCount) {
  for (int32_t step = 0; step < byteCount / 4; ++step) {
    const uint8_t* s = source + 4 * step;
    uint8_t* d = destination + 4 * step;
    const uint16_t p[2] = {static_cast<uint16_t>(s[0] * 256 + s[1]), static_cast<uint16_t>(s[2] * 256 + s[3])};
    for (int i = 0; i < 2; ++i) {
      const uint16_t screen =
          static_cast<uint16_t>(((p[i] & 0x07C0) << 4) | ((p[i] & 0xF800) >> 6) | ((p[i] & 0x003E) >> 1));
      d[2 * i] = static_cast<uint8_t>(screen & 0xFF);
      d[2 * i + 1] = static_cast<uint8_t>(screen >> 8);
    }
  }
}

TEST(ConvertPixels, WorkedValuesInPlaceAndIntoSeparateBuffer) {
  struct Case {
    uint16_t file;
    uint8_t low, high;
  };
  const Case cases[] = {{0xF800, 0xE0, 0x03}, {0x07C0, 0x00, 0x7C}, {0x003E, 0x1F, 0x00}, {0x0001, 0x00, 0x00},
                        {0xFFFF, 0xFF, 0x7F}, {0xFFFE, 0xFF, 0x7F}, {0x1234, 0x5A, 0x20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "FilePixel 0x" << c.file);
    // The pixel in both halves of a step, once first and once second.
    const uint8_t hi = static_cast<uint8_t>(c.file >> 8), lo = static_cast<uint8_t>(c.file & 0xFF);
    std::vector<uint8_t> source = {hi, lo, 0x00, 0x00, 0x00, 0x00, hi, lo};
    std::vector<uint8_t> separate(8, 0xAA);
    ConvertPixels(separate.data(), source.data(), 8);
    EXPECT_EQ(separate, (std::vector<uint8_t>{c.low, c.high, 0, 0, 0, 0, c.low, c.high}));
    ConvertPixels(source.data(), source.data(), 8);
    EXPECT_EQ(source, separate);
  }
}

TEST(ConvertPixels, WholePictureMatchesTheStepFormAndLeavesTheOddPairAlone) {
  // 30,722 bytes: 7,680 steps and two bytes that belong to no step.
  const std::vector<uint8_t> source = RandomBytes(30722, 1);
  std::vector<uint8_t> expected(30722, 0xC3);
  ConvertPixelsByStep(expected.data(), source.data(), 30722);
  ASSERT_EQ(expected[30720], 0xC3);

  std::vector<uint8_t> separate(30722, 0xC3);
  ConvertPixels(separate.data(), source.data(), 30722);
  EXPECT_EQ(separate, expected);

  std::vector<uint8_t> inPlace = source;
  ConvertPixels(inPlace.data(), inPlace.data(), 30722);
  expected[30720] = source[30720];
  expected[30721] = source[30721];
  EXPECT_EQ(inPlace, expected);

  for (size_t i = 1; i < 30720; i += 2) ASSERT_EQ(separate[i] & 0x80, 0) << "bit 15 of the pixel at " << i - 1;
}

TEST(ConvertPixels, FlagBitNeverReachesTheScreen) {
  std::vector<uint8_t> withFlag = RandomBytes(4096, 2), withoutFlag = withFlag;
  for (size_t i = 1; i < withFlag.size(); i += 2) {
    withFlag[i] |= 1;
    withoutFlag[i] &= 0xFE;
  }
  std::vector<uint8_t> a(4096), b(4096);
  ConvertPixels(a.data(), withFlag.data(), 4096);
  ConvertPixels(b.data(), withoutFlag.data(), 4096);
  EXPECT_EQ(a, b);
}

TEST(ConvertPixels, EveryLengthAndAlignmentTouchesOnlyWholeSteps) {
  const std::vector<uint8_t> pattern = RandomBytes(600, 3);
  const int32_t lengths[] = {-5, -4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 15, 16, 17, 31, 32, 33, 35, 36,
                             63, 64, 65, 66, 67, 68, 95, 96, 100, 127, 128, 129, 130, 131, 500, 511};
  for (int32_t length : lengths) {
    for (size_t misalign : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << "byteCount " << length << ", offset " << misalign);
      // Buffers larger than the count, so that stray writes show as changed guard bytes.
      std::vector<uint8_t> source(pattern.begin(), pattern.begin() + 520 + misalign);
      std::vector<uint8_t> expected(520 + misalign, 0x5C), separate(520 + misalign, 0x5C);
      const std::vector<uint8_t> sourceBefore = source;
      ConvertPixelsByStep(expected.data() + misalign, source.data() + misalign, length);
      ConvertPixels(separate.data() + misalign, source.data() + misalign, length);
      EXPECT_EQ(separate, expected);
      EXPECT_EQ(source, sourceBefore);

      std::vector<uint8_t> inPlace = source;
      ConvertPixelsByStep(source.data() + misalign, source.data() + misalign, length);
      ConvertPixels(inPlace.data() + misalign, inPlace.data() + misalign, length);
      EXPECT_EQ(inPlace, source);
    }
  }
}

}  // namespace
}  // namespace kinema
