// FilePixel to ScreenPixel conversion.
//
// Every pixel keeps its three 5-bit fields; only their places change:
//   red   bits 10-6  -> 14-10   ((P & 0x07C0) << 4)
//   green bits 15-11 ->  9-5    ((P & 0xF800) >> 6)
//   blue  bits  5-1  ->  4-0    ((P & 0x003E) >> 1)
// and the big-endian file order becomes the little-endian screen order. No
// field crosses from one 16-bit lane into the next, so the same masks and
// shifts run over 16 pixels (AVX2), 8 (any vector unit the compiler knows) or
// 2 at once; the wide forms only take whole 32- and 16-byte blocks and the
// remaining whole 4-byte steps go through the 32-bit form, so bytes past the
// last whole 4-byte step are never touched. Each block is loaded completely before its result is stored at the
// same offsets, which keeps the conversion in place exact.
#include "film/pixels.h"

#include <bit>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kinema::film {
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

#if defined(__GNUC__)

// 16-bit lanes of a vector register; the lane shifts keep every field in its
// own pixel.
typedef uint16_t PixelVector __attribute__((vector_size(16)));

int32_t ConvertVectors(uint8_t* destination, const uint8_t* source, int32_t end) {
  int32_t offset = 0;
  for (; offset + 16 <= end; offset += 16) {
    PixelVector loaded;
    std::memcpy(&loaded, source + offset, 16);
    if constexpr (std::endian::native == std::endian::little) loaded = (loaded << 8) | (loaded >> 8);
    PixelVector screen = ((loaded & 0x07C0) << 4) | ((loaded & 0xF800) >> 6) | ((loaded & 0x003E) >> 1);
    if constexpr (std::endian::native == std::endian::big) screen = (screen << 8) | (screen >> 8);
    std::memcpy(destination + offset, &screen, 16);
  }
  return offset;
}

#if defined(__x86_64__)

// 16 pixels a step. Vector shifts are the scarce resource here, so the byte
// swap is one shuffle and two of the three field moves are multiplications:
// red << 4 as the low half of red x 16, green >> 6 as the high half of
// green x 1024.
__attribute__((target("avx2"))) int32_t ConvertVectorsAvx2(uint8_t* destination, const uint8_t* source,
                                                           int32_t end) {
  const __m256i swapBytes = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,  //
                                             1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m256i redMask = _mm256_set1_epi16(0x07C0), greenMask = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
  const __m256i blueMask = _mm256_set1_epi16(0x003E);
  const __m256i redShift = _mm256_set1_epi16(16), greenShift = _mm256_set1_epi16(1024);
  int32_t offset = 0;
  for (; offset + 32 <= end; offset += 32) {
    const __m256i pixel =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + offset)), swapBytes);
    const __m256i red = _mm256_mullo_epi16(_mm256_and_si256(pixel, redMask), redShift);
    const __m256i green = _mm256_mulhi_epu16(_mm256_and_si256(pixel, greenMask), greenShift);
    const __m256i blue = _mm256_srli_epi16(_mm256_and_si256(pixel, blueMask), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + offset),
                        _mm256_or_si256(_mm256_or_si256(red, green), blue));
  }
  return offset;
}

// Asked once, at start-up, before any caller can convert a picture.
bool HostHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool hostHasAvx2 = HostHasAvx2();

int32_t ConvertWide(uint8_t* destination, const uint8_t* source, int32_t end) {
  const int32_t done = hostHasAvx2 ? ConvertVectorsAvx2(destination, source, end) : 0;
  return done + ConvertVectors(destination + done, source + done, end - done);
}

#else

int32_t ConvertWide(uint8_t* destination, const uint8_t* source, int32_t end) {
  return ConvertVectors(destination, source, end);
}

#endif

#else

// Four pixels per 64-bit word where the compiler offers no vector types.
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

}  // namespace kinema::film
