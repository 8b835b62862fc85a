// The VPK frame decoder.
//
// A frame's code stream rebuilds the 128 x 120 picture pixel by pixel: each
// nibble of a code byte copies one pixel from a fixed distance in the current
// picture (nibbles 0-5) or the previous one (6-12), and nibble 13 starts a run
// of literal pixels that ends with the first pixel whose flag bit is set.
//
// What the coding leaves open, and what this decoder does with it, so that a
// damaged or short frame shows a stable picture built only from the two
// pictures and the stream:
// - A reference whose two bytes do not both lie inside the picture (nibbles
//   0-5 in the first two lines, 7-12 in the last two, 14 and 15 at the very
//   first pixel) yields the previous picture's pixel at the same position, as
//   nibble 6 would: the picture stays as it was there.
// - Nibbles 14 and 15 copy the byte pair that their table entry (-1) names in
//   the previous picture: the low byte of the pixel to the left and the high
//   byte of the pixel at the same position. At position 0 that pair would
//   start before the picture, so the rule above applies.
// - A code byte whose high nibble fills the last position (30,718) ends the
//   picture; its low nibble is ignored, even a 13.
// - The stream's length is known: nothing past it is read. When it ends
//   before the picture is full (a literal pixel cut in half counts as not
//   there), the rest of the picture is the previous picture at the same
//   positions. Stream bytes left over after the picture is full are ignored.
//
// The middle of the picture, where no reference can leave it and the stream
// still holds a whole step, is decoded by a loop whose only tests are the ones
// the coding needs; the first two lines, the last two and the end of the
// stream go through the checked step.
#include "film/vpk_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kinema::film {

const int16_t VpkOffsetTable[16] = {-512, -258, -256, -254, -4, -2, 0, 2, 4, 254, 256, 258, 512, -1, -1, -1};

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
  int32_t from = d.pos + VpkOffsetTable[nibble];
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

inline uint64_t Load64(const uint8_t* from) {
  uint64_t value;
  std::memcpy(&value, from, 8);
  return value;
}

// Flag bits of four literal pixels in eight stream bytes read as a
// little-endian number: bit 0 of each pixel's second byte.
constexpr uint64_t kLiteralFlags = 0x0100'0100'0100'0100;
constexpr uint64_t kUnchangedOctet = 0x6666'6666'6666'6666;

bool LittleEndian() {
  const uint16_t one = 1;
  uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// The address each nibble reads at pos 0, as a number: for the nearest
// nibbles it lies before the picture, and only pos + offset is ever used.
void FillNibbleSources(const uint8_t* current, const uint8_t* previous, uintptr_t (&nibbleSource)[16]) {
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    const uint8_t* picture = nibble <= kLastCurrentNibble ? current : previous;
    nibbleSource[nibble] = reinterpret_cast<uintptr_t>(picture) + static_cast<uintptr_t>(intptr_t{VpkOffsetTable[nibble]});
  }
}

// Runs while every reference stays inside the picture and the stream holds
// at least 2 more bytes (a literal pixel or a code byte), one step at a time:
// for `current` and `previous` in one buffer. The cursor lives in
// locals here: the pixel stores go through byte pointers, which could alias
// the decoder record and would force it to be reloaded after every pixel.
void DecodeMiddleInPlace(VpkDecoder& d) {
  uint8_t* const current = d.current;
  const uint8_t* const previous = d.previous;
  const uint8_t* code = d.codes + d.next;
  const uint8_t* const streamEnd = d.codes + (d.codeLength - 2);  // caller made sure codeLength >= 2
  int32_t pos = d.pos;
  bool literal = d.literal;
  uintptr_t nibbleSource[16];
  FillNibbleSources(current, previous, nibbleSource);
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

// The same for `current` and `previous` apart, with wider steps where it
// can: a literal run is copied eight stream bytes at once, its end found
// among them by their flag bits (the bytes stored past a run's end lie
// ahead of the picture's cursor, where nothing reads before they are
// written again: references into the current picture only look back, and
// the previous one is apart), and eight unchanged pairs (0x66) in a row
// start a block move.
void DecodeMiddleApart(VpkDecoder& d) {
  uint8_t* const current = d.current;
  const uint8_t* const previous = d.previous;
  const uint8_t* code = d.codes + d.next;
  const uint8_t* const streamEnd = d.codes + (d.codeLength - 2);  // caller made sure codeLength >= 2
  int32_t pos = d.pos;
  bool literal = d.literal;
  uintptr_t nibbleSource[16];
  FillNibbleSources(current, previous, nibbleSource);
  auto copy = [&](unsigned nibble) {
    CopyPixel(current + pos, reinterpret_cast<const uint8_t*>(nibbleSource[nibble] + static_cast<uintptr_t>(pos)));
    pos += 2;
  };
  while (pos <= kFastEnd && code <= streamEnd) {
    if (literal) {
      // Eight bytes stored at a cursor at most kFastEnd stay in the picture.
      while (pos <= kFastEnd && streamEnd - code >= 6) {
        const uint64_t pixels = Load64(code);
        std::memcpy(current + pos, code, 8);
        const uint64_t flags = pixels & kLiteralFlags;
        if (flags != 0) {
          const int32_t bytes = (__builtin_ctzll(flags) / 16 + 1) * 2;
          code += bytes;
          pos += bytes;
          literal = false;
          break;
        }
        code += 8;
        pos += 8;
      }
      if (!literal || pos > kFastEnd || code > streamEnd) continue;
      do {
        CopyPixel(current + pos, code);
        literal = (code[1] & 1) == 0;
        code += 2;
        pos += 2;
      } while (literal && pos <= kFastEnd && code <= streamEnd);
      continue;
    }
    if (streamEnd - code >= 6 && Load64(code) == kUnchangedOctet) {
      // A stretch of unchanged pixels, the commonest code of all: one block
      // move for the whole run, as far as the middle reaches, the run's
      // length found eight codes at a time.
      const uint8_t* runEnd = code;
      const uint8_t* const runLimit = code + std::min<ptrdiff_t>(streamEnd - code + 1, (kFastEnd - pos) / 4 + 1);
      while (runLimit - runEnd >= 8) {
        const uint64_t changed = Load64(runEnd) ^ kUnchangedOctet;
        if (changed != 0) {
          runEnd += __builtin_ctzll(changed) / 8;
          break;
        }
        runEnd += 8;
      }
      if (runLimit - runEnd < 8) {
        while (runEnd < runLimit && *runEnd == kUnchangedPair) ++runEnd;
      }
      const size_t bytes = static_cast<size_t>(runEnd - code) * 4;
      std::memcpy(current + pos, previous + pos, bytes);
      pos += static_cast<int32_t>(bytes);
      code = runEnd;
      continue;
    }
    const unsigned byte = *code++;
    const unsigned high = byte >> 4, low = byte & 15;
    if (high == kEscape || low == kEscape) {
      // The escape starts a literal run; a copy before it is made first.
      if (high != kEscape) copy(high);
      literal = true;
      continue;
    }
    copy(high);
    copy(low);
  }
  d.next = static_cast<size_t>(code - d.codes);
  d.pos = pos;
  d.literal = literal;
}

void DecodeMiddle(VpkDecoder& d) {
  static const bool littleEndian = LittleEndian();
  const bool apart =
      d.current + kVpkPictureBytes <= d.previous || d.previous + kVpkPictureBytes <= d.current;
  if (littleEndian && apart) {
    DecodeMiddleApart(d);
  } else {
    DecodeMiddleInPlace(d);
  }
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

void DecodeVpkFrame(uint8_t* current, const uint8_t* previous, const uint8_t* codes, size_t codeLength) {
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

}  // namespace kinema::film
