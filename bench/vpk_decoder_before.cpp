// The VPK decoder as it was before its literal runs were copied whole and
// its codes looked up a byte at a time: the benchmark's baseline in the same
// run (bench/vpk_real_frames_bench.cpp), and the check that the decoder's
// pictures stay the same on real frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "film/limits.h"

namespace kinema::bench::before {

using film::kVpkPictureBytes;

void DecodeVpkFrameBefore(uint8_t* current, const uint8_t* previous, const uint8_t* codes, size_t codeLength);

const int16_t kOffsets[16] = {-512, -258, -256, -254, -4, -2, 0, 2, 4, 254, 256, 258, 512, -1, -1, -1};

namespace {

constexpr unsigned kEscape = 13;
constexpr unsigned kLastCurrentNibble = 5;
constexpr uint8_t kUnchangedPair = 0x66;  // two pixels, each from the same place in the previous picture
// Nibble 0 reads two lines (512 bytes) up.
constexpr int32_t kFastStart = 512;
// A code byte's second pixel, at pos + 2, may read two lines down in the
// previous picture: pos + 2 + 512 + 2 must not pass the picture's end.
constexpr int32_t kFastEnd = kVpkPictureBytes - 516;

struct VpkDecoder {
  uint8_t* current;
  const uint8_t* previous;
  const uint8_t* codes;
  size_t codeLength;
  size_t next;  // stream index of the next byte to read
  int32_t pos;  // byte position of the next pixel in the picture
  bool literal;
};

inline void CopyPixel(uint8_t* to, const uint8_t* from) {
  uint16_t pixel;  // through a temporary: `current` and `previous` may be one buffer
  std::memcpy(&pixel, from, 2);
  std::memcpy(to, &pixel, 2);
}

inline void CopyReferenceChecked(VpkDecoder& d, unsigned nibble) {
  int32_t from = d.pos + kOffsets[nibble];
  const uint8_t* picture = nibble <= kLastCurrentNibble ? d.current : d.previous;
  if (from < 0 || from + 2 > kVpkPictureBytes) {
    picture = d.previous;
    from = d.pos;
  }
  CopyPixel(d.current + d.pos, picture + from);
}

inline void CopyLiteral(VpkDecoder& d) {
  const uint8_t* pixel = d.codes + d.next;
  CopyPixel(d.current + d.pos, pixel);
  d.literal = (pixel[1] & 1) == 0;
  d.next += 2;
  d.pos += 2;
}

// Runs while every reference stays inside the picture and the stream holds
// at least 2 more bytes (a literal pixel or a code byte). The cursor lives in
// locals here: the pixel stores go through byte pointers, which could alias
// the decoder record and would force it to be reloaded after every pixel.
void DecodeMiddle(VpkDecoder& d) {
  uint8_t* const current = d.current;
  const uint8_t* const previous = d.previous;
  const uint8_t* code = d.codes + d.next;
  const uint8_t* const streamEnd = d.codes + (d.codeLength - 2);  // caller made sure codeLength >= 2
  int32_t pos = d.pos;
  bool literal = d.literal;
  // The address each nibble reads at pos 0, as a number: for the nearest
  // nibbles it lies before the picture, and only pos + offset is ever used.
  uintptr_t nibbleSource[16];
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    const uint8_t* picture = nibble <= kLastCurrentNibble ? current : previous;
    nibbleSource[nibble] = reinterpret_cast<uintptr_t>(picture) + static_cast<uintptr_t>(intptr_t{kOffsets[nibble]});
  }
  auto copy = [&](unsigned nibble) {
    CopyPixel(current + pos, reinterpret_cast<const uint8_t*>(nibbleSource[nibble] + static_cast<uintptr_t>(pos)));
    pos += 2;
  };
  while (pos <= kFastEnd && code <= streamEnd) {
    if (literal) {
      do {
        CopyPixel(current + pos, code);
        literal = (code[1] & 1) == 0;
        code += 2;
        pos += 2;
      } while (literal && pos <= kFastEnd && code <= streamEnd);
      continue;
    }
    if (*code == kUnchangedPair) {
      // A stretch of unchanged pixels, the commonest code of all: one block
      // move for the whole run, as far as the middle reaches.
      const uint8_t* runEnd = code;
      const uint8_t* const runLimit = code + std::min<ptrdiff_t>(streamEnd - code + 1, (kFastEnd - pos) / 4 + 1);
      while (runEnd < runLimit && *runEnd == kUnchangedPair) ++runEnd;
      const size_t bytes = static_cast<size_t>(runEnd - code) * 4;
      std::memmove(current + pos, previous + pos, bytes);
      pos += static_cast<int32_t>(bytes);
      code = runEnd;
      continue;
    }
    const unsigned byte = *code++;
    const unsigned high = byte >> 4;
    if (high == kEscape) {
      literal = true;
      continue;
    }
    copy(high);
    const unsigned low = byte & 15;
    if (low == kEscape) {
      literal = true;
      continue;
    }
    copy(low);
  }
  d.next = static_cast<size_t>(code - d.codes);
  d.pos = pos;
  d.literal = literal;
}

// One literal pixel or one code byte, anywhere in the picture; d.pos is below
// the picture's end. False when the stream holds no whole step any more.
bool DecodeStepChecked(VpkDecoder& d) {
  if (d.literal) {
    if (d.codeLength - d.next < 2) return false;
    CopyLiteral(d);
    return true;
  }
  if (d.next >= d.codeLength) return false;
  const unsigned code = d.codes[d.next++];
  const unsigned high = code >> 4;
  if (high == kEscape) {
    d.literal = true;
    return true;
  }
  CopyReferenceChecked(d, high);
  d.pos += 2;
  if (d.pos >= kVpkPictureBytes) return true;
  const unsigned low = code & 15;
  if (low == kEscape) {
    d.literal = true;
    return true;
  }
  CopyReferenceChecked(d, low);
  d.pos += 2;
  return true;
}

}  // namespace

void DecodeVpkFrameBefore(uint8_t* current, const uint8_t* previous, const uint8_t* codes, size_t codeLength) {
  VpkDecoder d{current, previous, codes, codeLength, 0, 0, false};
  while (d.pos < kVpkPictureBytes) {
    if (d.pos >= kFastStart && d.pos <= kFastEnd && d.codeLength - d.next >= 2) {
      DecodeMiddle(d);
      continue;
    }
    if (!DecodeStepChecked(d)) {
      std::memmove(current + d.pos, previous + d.pos, static_cast<size_t>(kVpkPictureBytes - d.pos));
      return;
    }
  }
}

}  // namespace kinema::bench::before
