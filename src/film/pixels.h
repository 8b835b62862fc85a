// The two 16-bit pixel layouts and the conversion between them.
//   FilePixel:   big-endian,    bits 15-11 green, 10-6 red, 5-1 blue, 0 flag.
//   ScreenPixel: little-endian, bit 15 zero, 14-10 red, 9-5 green, 4-0 blue.
#pragma once

#include <cstdint>

namespace kinema::film {

// Converts byteCount / 4 pixel pairs of FilePixels at `source` into
// ScreenPixels at `destination`; the two may be the same buffer. Bytes past
// the last whole pair are neither read nor written.
void ConvertPixels(uint8_t* destination, const uint8_t* source, int32_t byteCount);

}  // namespace kinema::film
