// Pictures that the tests and the benchmarks make alike: random bytes for
// pictures and code streams, noise that the VPK coder can copy nothing of
// (the coder's worst picture), and 8-bit RGB pictures of one colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "film/png_file.h"

namespace kinema::testing {

// `count` bytes drawn from `random`; or from a generator seeded with `seed`.
std::vector<uint8_t> RandomBytes(size_t count, std::mt19937& random);
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);

// A 128 x 120 picture of FilePixels after `previous` in which no pixel has
// the colour of any pixel that a code could copy it from: its VPK stream
// would be one byte longer than the player reads.
std::vector<uint16_t> NothingToCopy(const std::vector<uint16_t>& previous, std::mt19937& random);

// A picture of one colour, every channel of every pixel `level`.
film::RgbImage PlainPicture(int width, int height, uint8_t level);

}  // namespace kinema::testing
