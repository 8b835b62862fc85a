// The scaled line writers.
//
// Pixels are 16-bit values moved whole. Eight source pixels at a time go
// through SSE2 registers (16-byte stores), what is left of a line through
// 64-bit words of four pixels (8-byte stores), and 4- and 2-byte stores are
// used only where a group's output ends, so no byte past the output width is
// ever written. Each writer reads `display.lineStride` once;
// a stride below 4 leaves the pair writers nothing to do, below 2 the pixel
// writers too, and a negative stride counts as 0. Nothing is ever read from
// the destination (the VRAM window) and nothing written to the source.
#include "dos/display/line_writers.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/display/display_state.h"

namespace kinema {

namespace {

// Pixels are kept in memory order: pixel k of a word sits at bits 16k..16k+15
// on a little-endian host, and the words are swapped on a big-endian one so
// that the byte layout written stays the same.
inline uint16_t LoadPixel(const uint8_t* at) {
  uint16_t pixel;
  std::memcpy(&pixel, at, 2);
  return pixel;
}

inline uint64_t LoadFour(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

inline void StoreFour(uint8_t* at, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(at, &word, 8);
}

inline void StoreTwo(uint8_t* at, uint16_t first, uint16_t second) {
  const uint16_t pixels[2] = {first, second};
  std::memcpy(at, pixels, 4);
}

inline void StoreOne(uint8_t* at, uint16_t pixel) { std::memcpy(at, &pixel, 2); }

// Four pixels (a, b, c, d) built from pixel values.
inline uint64_t Four(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a | (b << 16) | (c << 32) | (d << 48); }

inline uint64_t Pixel(uint64_t word, int index) { return (word >> (16 * index)) & 0xFFFF; }

inline int32_t PairSteps() { return display.lineStride >= 4 ? display.lineStride / 4 : 0; }
inline int32_t PixelSteps() { return display.lineStride >= 2 ? display.lineStride / 2 : 0; }

// Two pairs (a, b), (c, d) as 3x: a a b a b b  c c d c d d.
inline void WriteTwoPairs3x(uint8_t* destination, uint64_t source) {
  const uint64_t a = Pixel(source, 0), b = Pixel(source, 1), c = Pixel(source, 2), d = Pixel(source, 3);
  StoreFour(destination, Four(a, a, b, a));
  StoreFour(destination + 8, Four(b, b, c, c));
  StoreFour(destination + 16, Four(d, c, d, d));
}

inline void WriteOnePair3x(uint8_t* destination, const uint8_t* source) {
  const uint16_t a = LoadPixel(source), b = LoadPixel(source + 2);
  StoreTwo(destination, a, a);
  StoreTwo(destination + 4, b, a);
  StoreTwo(destination + 8, b, b);
}

#if defined(__SSE2__)

// Eight pixels at a time in SSE2 registers; the word shuffles keep every
// pixel whole.
inline __m128i Load8(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store8(uint8_t* at, __m128i pixels) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels); }
inline void StoreLow4(uint8_t* at, __m128i pixels) { _mm_storel_epi64(reinterpret_cast<__m128i*>(at), pixels); }
inline __m128i LowOfFirstHighOfSecond(__m128i first, __m128i second) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(first), _mm_castsi128_pd(second), 2));
}

// Pixels p0..p7 as the 3x writers' 24 pixels: out[0] p0 p0 p1 p0 p1 p1 p2 p2,
// out[1] p3 p2 p3 p3 p4 p4 p5 p4, out[2] p5 p5 p6 p6 p7 p6 p7 p7.
inline void Triple8(__m128i x, __m128i out[3]) {
  out[0] = _mm_unpacklo_epi64(_mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 1, 0, 0)),
                              _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 2, 1, 1)));
  out[1] = LowOfFirstHighOfSecond(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 2, 3)),
                                  _mm_shufflehi_epi16(x, _MM_SHUFFLE(0, 1, 0, 0)));
  out[2] = _mm_unpackhi_epi64(_mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 2, 1, 1)),
                              _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 3, 2, 3)));
}

#endif

}  // namespace

void WriteLine1x(uint8_t* destination, const uint8_t* source) {
  std::memcpy(destination, source, static_cast<size_t>(PairSteps()) * 4);
}

void WriteLine2x(uint8_t* destination, const uint8_t* source) {
  const int32_t pixels = PixelSteps();
  int32_t k = 0;
#if defined(__SSE2__)
  for (; k + 8 <= pixels; k += 8, source += 16, destination += 32) {
    const __m128i x = Load8(source);
    Store8(destination, _mm_unpacklo_epi16(x, x));
    Store8(destination + 16, _mm_unpackhi_epi16(x, x));
  }
#endif
  for (; k + 4 <= pixels; k += 4, source += 8, destination += 16) {
    const uint64_t word = LoadFour(source);
    const uint64_t a = Pixel(word, 0), b = Pixel(word, 1), c = Pixel(word, 2), d = Pixel(word, 3);
    StoreFour(destination, Four(a, a, b, b));
    StoreFour(destination + 8, Four(c, c, d, d));
  }
  for (; k < pixels; ++k, source += 2, destination += 4) {
    const uint16_t pixel = LoadPixel(source);
    StoreTwo(destination, pixel, pixel);
  }
}

void WriteLine3x(uint8_t* destination, const uint8_t* source) {
  const int32_t pairs = PairSteps();
  int32_t k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= pairs; k += 4, source += 16, destination += 48) {
    __m128i out[3];
    Triple8(Load8(source), out);
    Store8(destination, out[0]);
    Store8(destination + 16, out[1]);
    Store8(destination + 32, out[2]);
  }
#endif
  for (; k + 2 <= pairs; k += 2, source += 8, destination += 24) WriteTwoPairs3x(destination, LoadFour(source));
  if (k < pairs) WriteOnePair3x(destination, source);
}

// Every 2nd pair is followed by its last pixel once more.
void WriteLine1xAspect(uint8_t* destination, const uint8_t* source) {
  const int32_t pairs = PairSteps();
  int32_t k = 0;
#if defined(__SSE2__)
  // p0..p7 as p0 p1 p2 p3 p3 p4 p5 p6, then p7 p7.
  for (; k + 4 <= pairs; k += 4, source += 16, destination += 20) {
    const __m128i x = Load8(source);
    Store8(destination, LowOfFirstHighOfSecond(x, _mm_slli_si128(x, 2)));
    const uint16_t p7 = LoadPixel(source + 14);
    StoreTwo(destination + 16, p7, p7);
  }
#endif
  for (; k + 2 <= pairs; k += 2, source += 8, destination += 10) {
    std::memcpy(destination, source, 8);
    std::memcpy(destination + 8, source + 6, 2);
  }
  if (k < pairs) std::memcpy(destination, source, 4);
}

// Every 4th doubled pixel is doubled once more.
void WriteLine2xAspect(uint8_t* destination, const uint8_t* source) {
  const int32_t pixels = PixelSteps();
  int32_t k = 0;
#if defined(__SSE2__)
  for (; k + 8 <= pixels; k += 8, source += 16, destination += 40) {
    const __m128i x = Load8(source);
    const __m128i low = _mm_unpacklo_epi16(x, x), high = _mm_unpackhi_epi16(x, x);
    Store8(destination, low);
    StoreTwo(destination + 16, LoadPixel(source + 6), LoadPixel(source + 6));
    Store8(destination + 20, high);
    StoreTwo(destination + 36, LoadPixel(source + 14), LoadPixel(source + 14));
  }
#endif
  for (; k + 4 <= pixels; k += 4, source += 8, destination += 20) {
    const uint64_t word = LoadFour(source);
    const uint64_t a = Pixel(word, 0), b = Pixel(word, 1), c = Pixel(word, 2), d = Pixel(word, 3);
    StoreFour(destination, Four(a, a, b, b));
    StoreFour(destination + 8, Four(c, c, d, d));
    const uint16_t last = LoadPixel(source + 6);
    StoreTwo(destination + 16, last, last);
  }
  for (; k < pixels; ++k, source += 2, destination += 4) {
    const uint16_t pixel = LoadPixel(source);
    StoreTwo(destination, pixel, pixel);
  }
}

// Every 2nd pair's six pixels are followed by its last pixel three times more.
void WriteLine3xAspect(uint8_t* destination, const uint8_t* source) {
  const int32_t pairs = PairSteps();
  int32_t k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= pairs; k += 4, source += 16, destination += 60) {
    __m128i out[3];
    Triple8(Load8(source), out);
    const uint16_t p3 = LoadPixel(source + 6), p7 = LoadPixel(source + 14);
    Store8(destination, out[0]);
    StoreLow4(destination + 16, out[1]);
    StoreTwo(destination + 24, p3, p3);
    StoreOne(destination + 28, p3);
    StoreLow4(destination + 30, _mm_unpackhi_epi64(out[1], out[1]));
    Store8(destination + 38, out[2]);
    StoreTwo(destination + 54, p7, p7);
    StoreOne(destination + 58, p7);
  }
#endif
  for (; k + 2 <= pairs; k += 2, source += 8, destination += 30) {
    const uint64_t word = LoadFour(source);
    WriteTwoPairs3x(destination, word);
    const uint16_t last = LoadPixel(source + 6);
    StoreTwo(destination + 24, last, last);
    StoreOne(destination + 28, last);
  }
  if (k < pairs) WriteOnePair3x(destination, source);
}

}  // namespace kinema
