// The scaled line writers: the worked outputs, the output widths, short and
// odd strides, and agreement with the turn-by-turn form on random lines.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos/display/display_state.h"
#include "dos/display/line_writers.h"

namespace kinema {
namespace {

using Pixels = std::vector<uint16_t>;

// The writers turn by turn: pair steps over lineStride / 4 pairs (a, b), or
// pixel steps over lineStride / 2 pixels, with the counted extras.
Pixels WriteByTurns(const std::string& writer, const Pixels& line, int stride) {
  // A plain reference to hold the real writers against. Every aspect form adds one pixel in four:
  // 4 becomes 5 at 1x, 8 becomes 10 at 2x and 12 becomes 15 at 3x.
  Pixels out;
  if (writer == "1x" || writer == "3x" || writer == "1xAspect" || writer == "3xAspect") {
    // Division rounds toward zero, so a stride of 7 gives one pair and -6 gives -1, for which the
    // loop does not run.
    for (int k = 0; k < stride / 4; ++k) {
      const uint16_t a = line[2 * k], b = line[2 * k + 1];
      if (writer == "1x" || writer == "1xAspect") {
        out.insert(out.end(), {a, b});
      } else {
        out.insert(out.end(), {a, a, b, a, b, b});
      }
      // The extras follow every second pair, so an incomplete group of four pixels at the end gets
      // none.
      if ((k + 1) % 2 == 0 && writer == "1xAspect") out.push_back(b);
      if ((k + 1) % 2 == 0 && writer == "3xAspect") out.insert(out.end(), {b, b, b});
    }
  } else {
    for (int k = 0; k < stride / 2; ++k) {
      out.insert(out.end(), {line[k], line[k]});
      if ((k + 1) % 4 == 0 && writer == "2xAspect") out.insert(out.end(), {line[k], line[k]});
    }
  }
  return out;
}

struct Writer {
  const char* name;
  LineWriter write;
};
// The order is relied on: the worked cases and the expected byte counts below are matched to these
// names by position.
const Writer kWriters[] = {{"1x", WriteLine1x},          {"2x", WriteLine2x},
                           {"3x", WriteLine3x},          {"1xAspect", WriteLine1xAspect},
                           {"2xAspect", WriteLine2xAspect}, {"3xAspect", WriteLine3xAspect}};

class LineWriters : public testing::Test {
 protected:
  // lineStride is a global that Run changes, so its usual 256 is put back for whatever test comes
  // next.
  void TearDown() override { display.lineStride = 256; }

  static constexpr uint8_t kGuard = 0xE7;

  // Runs `write` over `line` with lineStride = `stride` into a guarded
  // destination; returns the pixels written before the first guard byte run
  // and checks that the source stayed as it was.
  static Pixels Run(LineWriter write, const Pixels& line, int stride, size_t* bytesWritten) {
    std::vector<uint8_t> source(line.size() * 2);
    std::memcpy(source.data(), line.data(), source.size());
    const std::vector<uint8_t> sourceBefore = source;
    // The widest writer, 3xAspect, turns 4 pixels (8 bytes) into 15 (30 bytes), or 7.5 bytes per
    // pixel. Eight per pixel plus 64 therefore leaves guard bytes behind even a full line.
    std::vector<uint8_t> destination(line.size() * 8 + 64, kGuard);
    display.lineStride = static_cast<int16_t>(stride);
    write(destination.data(), source.data());
    EXPECT_EQ(source, sourceBefore) << "the source line was written to";
    // The guard bytes show where writing stopped: no source pixel is 0xE7E7.
    size_t end = destination.size();
    while (end > 0 && destination[end - 1] == kGuard) --end;
    // Rounds up to a whole pixel, in case the last byte written equals the guard and was stripped
    // by the scan from the end.
    end += end % 2;
    *bytesWritten = end;
    Pixels out(end / 2);
    if (end > 0) std::memcpy(out.data(), destination.data(), end);
    return out;
  }
};

TEST_F(LineWriters, WorkedOutputsForEightPixels) {
  const Pixels line = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    LineWriter write;
    Pixels expected;
  } cases[] = {
      {WriteLine1x, {1, 2, 3, 4, 5, 6, 7, 8}},
      {WriteLine2x, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
      {WriteLine3x, {1, 1, 2, 1, 2, 2, 3, 3, 4, 3, 4, 4, 5, 5, 6, 5, 6, 6, 7, 7, 8, 7, 8, 8}},
      {WriteLine1xAspect, {1, 2, 3, 4, 4, 5, 6, 7, 8, 8}},
      {WriteLine2xAspect, {1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 8}},
      {WriteLine3xAspect,
       {1, 1, 2, 1, 2, 2, 3, 3, 4, 3, 4, 4, 4, 4, 4, 5, 5, 6, 5, 6, 6, 7, 7, 8, 7, 8, 8, 8, 8, 8}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(kWriters[i].name);
    size_t bytes = 0;
    // The stride counts bytes: 16 covers the eight pixels.
    EXPECT_EQ(Run(cases[i].write, line, 16, &bytes), cases[i].expected);
  }
}

TEST_F(LineWriters, WorkedOutputsForShortLines) {
  size_t bytes = 0;
  EXPECT_EQ(Run(WriteLine3x, {1, 2, 3, 4}, 8, &bytes), (Pixels{1, 1, 2, 1, 2, 2, 3, 3, 4, 3, 4, 4}));
  EXPECT_EQ(Run(WriteLine3xAspect, {1, 2, 3, 4}, 8, &bytes), (Pixels{1, 1, 2, 1, 2, 2, 3, 3, 4, 3, 4, 4, 4, 4, 4}));
  // A 6-pixel line: no extra pixels for the incomplete second group.
  EXPECT_EQ(Run(WriteLine2xAspect, {1, 2, 3, 4, 5, 6}, 12, &bytes),
            (Pixels{1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6}));
}

// 128 pixels are 32 groups of four, so 1xAspect writes 32 * 5 * 2 = 320 bytes and 3xAspect 32 * 15
// * 2 = 960.
TEST_F(LineWriters, A128PixelLineHasTheScreenWidthsOfEachZoom) {
  Pixels line(128);
  // Each pixel has its own value, so a swapped or repeated pixel cannot go unnoticed.
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint16_t>(0x1000 + i);
  const size_t expectedBytes[] = {256, 512, 768, 320, 640, 960};
  for (size_t i = 0; i < std::size(kWriters); ++i) {
    SCOPED_TRACE(kWriters[i].name);
    size_t bytes = 0;
    const Pixels out = Run(kWriters[i].write, line, 256, &bytes);
    EXPECT_EQ(bytes, expectedBytes[i]);
    EXPECT_EQ(out, WriteByTurns(kWriters[i].name, line, 256));
  }
}

TEST_F(LineWriters, EveryStrideMatchesTheTurnByTurnFormAndWritesNoFurther) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  Pixels line(170);
  for (auto& pixel : line) pixel = static_cast<uint16_t>(random() % 0x7FFF);  // never the guard 0xE7E7
  // 340 bytes are exactly the 170 pixels of the line; a longer stride would read past the source.
  // Odd and negative strides are included on purpose.
  for (int stride = -6; stride <= 340; ++stride) {
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(testing::Message() << writer.name << ", lineStride " << stride);
      size_t bytes = 0;
      const Pixels expected = WriteByTurns(writer.name, line, stride);
      EXPECT_EQ(Run(writer.write, line, stride, &bytes), expected);
      EXPECT_EQ(bytes, expected.size() * 2);
    }
  }
}

TEST_F(LineWriters, ShortStridesWriteNothing) {
  const Pixels line = {1, 2, 3, 4};
  for (int stride : {-1, 0, 1, 2, 3}) {
    for (const Writer& writer : kWriters) {
      // The 2x writers step by single pixels, so a stride of 2 or 3 still gives one doubled pixel,
      // 4 bytes. The others need a whole pair, a stride of at least 4.
      const bool pixelWriter = writer.write == WriteLine2x || writer.write == WriteLine2xAspect;
      SCOPED_TRACE(testing::Message() << writer.name << ", lineStride " << stride);
      size_t bytes = 0;
      Run(writer.write, line, stride, &bytes);
      EXPECT_EQ(bytes, pixelWriter && stride >= 2 ? 4u : 0u);
    }
  }
}

// Reads the globals at their start values, so a test in the same program that assigns these slots
// must put the plain writers back.
TEST(LineWriterSlots, DefaultToThePlainWriters) {
  EXPECT_EQ(display.zoom1Writer, WriteLine1x);
  EXPECT_EQ(display.zoom2Writer, WriteLine2x);
  EXPECT_EQ(display.zoom3Writer, WriteLine3x);
}

}  // namespace
}  // namespace kinema
