// FilePixel to ScreenPixel conversion.
//
// Every pixel keeps its three 5-bit fields; only their places change:
//   red   bits 10-6  -> 14-10   ((P & 0x07C0) << 4)
//   green bits 15-11 ->  9-5    ((P & 0xF800) >> 6)
//   blue  bits  5-1  ->  4-0    ((P & 0x003E) >> 1)
// and the big-endian file order becomes the little-endian screen order. No
// field crosses from one 16-bit lane into the next, so the same mask-and-shift
// runs over 2, 4, 16 or 32 pixels at once; the wide forms only cover the
// whole 32- and 16-byte blocks, and the remaining whole 4-byte steps go
// through the 32-bit form, so bytes past the last whole 4-byte step are never
// touched. Each block is loaded completely before its result is stored at the
// same offsets, which keeps the conversion in place exact.
#include "movie/pixels.h"

#include <bit>
#include <cstring>

namespace kinema {
namespace {

// Two pixels as one 32-bit word: the loaded word holds each pixel's bytes
// swapped, so the halves are swapped back before the fields are moved.
inline uint32_t ConvertPair(uint32_t loaded) {
  const uint32_t pair = ((loaded & 0x00FF00FFu) << 8) | ((loaded >> 8) & 0x00FF00FFu);
  return ((pair & 0x07C007C0u) << 4) | ((pair & 0xF800F800u) >> 6) | ((pair & 0x003E003Eu) >> 1);
}

inline uint32_t LoadLittle32(const uint8_t* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

inline void StoreLittle32(uint8_t* at, uint32_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  std::memcpy(at, &word, 4);
}

// The 32-bit form, for the whole 4-byte steps from `offset` up to `end`.
void ConvertSteps(uint8_t* destination, const uint8_t* source, int32_t offset, int32_t end) {
  for (; offset + 4 <= end; offset += 4) StoreLittle32(destination + offset, ConvertPair(LoadLittle32(source + offset)));
}

#if defined(__GNUC__) && defined(__x86_64__)

// 16-bit lanes of a vector register; the lane shifts keep every field in its
// own pixel.
typedef uint16_t PixelVector16 __attribute__((vector_size(16)));
typedef uint16_t PixelVector32 __attribute__((vector_size(32)));

template <typename Vector>
__attribute__((always_inline)) inline int32_t ConvertBlocks(uint8_t* destination, const uint8_t* source,
                                                            int32_t end) {
  constexpr int32_t Width = sizeof(Vector);
  int32_t offset = 0;
  for (; offset + Width <= end; offset += Width) {
    Vector loaded;
    std::memcpy(&loaded, source + offset, Width);
    const Vector pixel = (loaded << 8) | (loaded >> 8);
    const Vector screen = ((pixel & 0x07C0) << 4) | ((pixel & 0xF800) >> 6) | ((pixel & 0x003E) >> 1);
    std::memcpy(destination + offset, &screen, Width);
  }
  return offset;
}

__attribute__((target("avx2"))) int32_t ConvertBlocksAvx2(uint8_t* destination, const uint8_t* source,
                                                          int32_t end) {
  return ConvertBlocks<PixelVector32>(destination, source, end);
}

int32_t ConvertBlocksSse2(uint8_t* destination, const uint8_t* source, int32_t end) {
  return ConvertBlocks<PixelVector16>(destination, source, end);
}

const bool hostHasAvx2 = __builtin_cpu_supports("avx2");

int32_t ConvertWide(uint8_t* destination, const uint8_t* source, int32_t end) {
  return hostHasAvx2 ? ConvertBlocksAvx2(destination, source, end) : ConvertBlocksSse2(destination, source, end);
}

#else

// Four pixels per 64-bit word where no vector unit is known.
int32_t ConvertWide(uint8_t* destination, const uint8_t* source, int32_t end) {
  int32_t offset = 0;
  for (; offset + 8 <= end; offset += 8) {
    uint64_t word;
    std::memcpy(&word, source + offset, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const uint64_t pixel = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
    uint64_t screen = ((pixel & 0x07C007C007C007C0ull) << 4) | ((pixel & 0xF800F800F800F800ull) >> 6) |
                      ((pixel & 0x003E003E003E003Eull) >> 1);
    if constexpr (std::endian::native == std::endian::big) screen = __builtin_bswap64(screen);
    std::memcpy(destination + offset, &screen, 8);
  }
  return offset;
}

#endif

}  // namespace

void ConvertPixels(uint8_t* destination, const uint8_t* source, int32_t byteCount) {
  if (byteCount < 4) return;
  const int32_t end = byteCount & ~int32_t{3};
  const int32_t done = ConvertWide(destination, source, end);
  ConvertSteps(destination, source, done, end);
}

}  // namespace kinema
