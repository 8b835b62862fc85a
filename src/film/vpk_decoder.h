// The VPK frame coding: code bytes that rebuild a 128 x 120 picture of
// FilePixels from pixels of the same picture, of the previous picture and
// from literal pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "film/limits.h"

namespace kinema::film {

// Byte distance, by nibble, of the pixel that a code copies; nibbles 0-5 read
// the current picture, the others the previous one; 13 is the escape.
extern const int16_t VpkOffsetTable[16];

// Decodes the code stream `codes` of `codeLength` bytes into `current`
// (30,720 bytes) against `previous` (30,720 bytes, only read). No byte past
// `codeLength` is read; where the stream ends early the rest of `current` is
// the previous picture.
void DecodeVpkFrame(uint8_t* current, const uint8_t* previous, const uint8_t* codes, size_t codeLength);

}  // namespace kinema::film
