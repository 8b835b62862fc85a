#include "encode/vpk_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "film/limits.h"

namespace kinema::tools {

namespace {

constexpr uint8_t kEscape = 13;
constexpr int kFirstPreviousNibble = 6;  // nibbles 0-5 read the current picture
constexpr uint16_t kColourBits = 0xFFFE;

// Among the nibbles that match, the one chosen: the same place in the
// previous picture first, then the nearest neighbours.
constexpr int kPreference[13] = {6, 5, 2, 7, 10, 4, 0, 1, 3, 8, 9, 11, 12};

// Pixels are compared as `pixel | 1`, the flag set, in copies of the two
// pictures with room around them; that room holds 0, a flag clear, which no
// pixel matches, so a reference outside the picture never matches.
struct PaddedPictures {
  int pad = 0;  // pixels of room before each picture (and as many after)
  std::vector<uint16_t> target, previous;
};

// Pixels a step of the match search: 16-bit lanes of a vector register, 16
// of AVX2's or 8 of SSE2's (wider vectors than the target has fall apart into
// single lanes). The pictures' room and the nibbles' have space for the
// widest step past the last pixel.
constexpr int kStep = 16;
typedef uint16_t SixteenPixels __attribute__((vector_size(32)));
typedef uint8_t SixteenNibbles __attribute__((vector_size(16)));
typedef uint16_t EightPixels __attribute__((vector_size(16)));
typedef uint8_t EightNibbles __attribute__((vector_size(8)));

// Through a reference: a 32-byte vector returned by value would pass
// differently with and without AVX.
template <typename Lanes>
__attribute__((always_inline)) inline void LoadLanes(Lanes& lanes, const uint16_t* at) {
  std::memcpy(&lanes, at, sizeof lanes);
}

template <typename PixelLanes>
__attribute__((always_inline)) inline void Pad(const uint16_t* picture, int n, int pad, std::vector<uint16_t>& padded) {
  constexpr int kLanes = sizeof(PixelLanes) / 2;
  padded.resize(static_cast<size_t>(n + 2 * pad + kStep));
  uint16_t* out = padded.data() + pad;
  std::fill(padded.data(), out, 0);
  std::fill(out + n, padded.data() + padded.size(), 0);
  int p = 0;
  for (; p + kLanes <= n; p += kLanes) {
    PixelLanes lanes;
    LoadLanes(lanes, picture + p);
    lanes |= 1;
    std::memcpy(out + p, &lanes, sizeof lanes);
  }
  for (; p < n; ++p) out[p] = static_cast<uint16_t>(picture[p] | 1);
}

struct Scratch {
  PaddedPictures pictures;
  std::vector<uint8_t> nibbles;
  std::vector<uint8_t> stream;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// For each pixel of `target` against `previous` the nibble to code it with,
// or kEscape where no reference holds its colour, in `s.nibbles` (whole
// steps of them: it has room past the picture). The least preferred nibble is
// tried first and each match overrides what came before.
template <typename PixelLanes, typename NibbleLanes>
__attribute__((always_inline)) inline void ChooseNibbles(const uint16_t* target, const uint16_t* previous,
                                                          const VpkGeometry& g, Scratch& s) {
  constexpr int kLanes = sizeof(NibbleLanes);
  PaddedPictures& pictures = s.pictures;
  pictures.pad = 0;
  for (int offset : g.offsets) pictures.pad = std::max(pictures.pad, std::abs(offset));
  Pad<PixelLanes>(target, g.pixels, pictures.pad, pictures.target);
  Pad<PixelLanes>(previous, g.pixels, pictures.pad, pictures.previous);
  s.nibbles.resize(static_cast<size_t>(g.pixels + kStep));
  uint8_t* nibbles = s.nibbles.data();
  const uint16_t* wantedAt = pictures.target.data() + pictures.pad;
  const uint16_t* sources[13];
  for (int nibble = 0; nibble < 13; ++nibble) {
    sources[nibble] = (nibble < kFirstPreviousNibble ? pictures.target : pictures.previous).data() + pictures.pad +
                      g.offsets[nibble];
  }
  for (int p = 0; p < g.pixels; p += kLanes) {
    PixelLanes wanted, source;
    LoadLanes(wanted, wantedAt + p);
    PixelLanes chosen = PixelLanes{} + kEscape;
#pragma GCC unroll 13
    for (int i = 12; i >= 0; --i) {
      const int nibble = kPreference[i];
      LoadLanes(source, sources[nibble] + p);
      const PixelLanes match = (PixelLanes)(source == wanted);
      chosen ^= (chosen ^ static_cast<uint16_t>(nibble)) & match;
    }
    const NibbleLanes narrow = __builtin_convertvector(chosen, NibbleLanes);
    std::memcpy(nibbles + p, &narrow, sizeof narrow);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void MatchNibblesAvx2(const uint16_t* target, const uint16_t* previous,
                                                      const VpkGeometry& g, Scratch& s) {
  ChooseNibbles<SixteenPixels, SixteenNibbles>(target, previous, g, s);
}

void MatchNibblesSse2(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g, Scratch& s) {
  ChooseNibbles<EightPixels, EightNibbles>(target, previous, g, s);
}

// Asked once, at start-up, before any caller can code a picture.
bool HostHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool hostHasAvx2 = HostHasAvx2();

void MatchNibbles(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g, Scratch& s) {
  if (hostHasAvx2) {
    MatchNibblesAvx2(target, previous, g, s);
  } else {
    MatchNibblesSse2(target, previous, g, s);
  }
}
#else
void MatchNibbles(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g, Scratch& s) {
  ChooseNibbles<EightPixels, EightNibbles>(target, previous, g, s);
}
#endif

// Eight nibbles of `nibbles` (one a byte) as one word, the first in the
// lowest byte.
uint64_t NibbleWord(const uint8_t* nibbles) {
  uint64_t word;
  std::memcpy(&word, nibbles, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

constexpr uint64_t kEveryByte = 0x0101010101010101u;

// Whether a byte of `word` is 0 (exact, not only a hint).
bool AnyZeroByte(uint64_t word) { return ((word - kEveryByte) & ~word & (kEveryByte << 7)) != 0; }

// Eight nibbles as four code bytes, two a byte, the first high.
void PutEightCopies(uint8_t* out, uint64_t word) {
  word = ((word << 4) | (word >> 8)) & 0x00FF00FF00FF00FFu;
  word = (word | word >> 8) & 0x0000FFFF0000FFFFu;
  word = (word | word >> 16) & 0xFFFFFFFFu;
  const uint32_t bytes = static_cast<uint32_t>(word);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bytes >> (8 * i));
}

// Eight literals of flag 0, as the big-endian code bytes and the pixels the
// decoder keeps.
void PutEightLiterals(uint8_t* out, uint16_t* decoded, const uint16_t* target) {
  EightPixels pixels;
  std::memcpy(&pixels, target, sizeof pixels);
  pixels &= kColourBits;
  if (decoded != nullptr) std::memcpy(decoded, &pixels, sizeof pixels);
  if constexpr (std::endian::native == std::endian::little) pixels = (pixels << 8) | (pixels >> 8);
  std::memcpy(out, &pixels, sizeof pixels);
}

// The stream of the first-match parse from each pixel's nibble; with
// kDecoded, the decoder's picture beside it. Stretches of eight copies, or of
// eight literals inside a run, go a word or a vector at a time.
template <bool kDecoded>
uint8_t* WriteStream(const uint8_t* nibbles, const uint16_t* target, const uint16_t* previous, const VpkGeometry& g,
                     uint16_t* decoded, uint8_t* out) {
  const int n = g.pixels;
  // Where each nibble copies from, as the decoder reads it.
  const uint16_t* sources[13] = {};
  if constexpr (kDecoded) {
    for (int nibble = 0; nibble < 13; ++nibble) {
      sources[nibble] = (nibble < kFirstPreviousNibble ? decoded : previous) + g.offsets[nibble];
    }
  }
  int high = -1;  // a nibble waiting for the low half of its byte
  auto copy = [&](int p) {
    const int nibble = nibbles[p];
    if constexpr (kDecoded) decoded[p] = sources[nibble][p];
    return nibble;
  };
  for (int p = 0; p < n;) {
    if (nibbles[p] != kEscape) {
      if (high >= 0) {
        *out++ = static_cast<uint8_t>(high << 4 | copy(p++));
        high = -1;
      }
      if constexpr (!kDecoded) {
        for (uint64_t word; p + 8 <= n && !AnyZeroByte((word = NibbleWord(nibbles + p)) ^ kEscape * kEveryByte);
             p += 8, out += 4) {
          PutEightCopies(out, word);
        }
      }
      while (p + 1 < n && nibbles[p] != kEscape && nibbles[p + 1] != kEscape) {
        const int first = copy(p);
        *out++ = static_cast<uint8_t>(first << 4 | copy(p + 1));
        p += 2;
      }
      if (p < n && nibbles[p] != kEscape) high = copy(p++);
      continue;
    }
    if (high >= 0) {
      *out++ = static_cast<uint8_t>(high << 4 | kEscape);
      high = -1;
    } else {
      *out++ = kEscape << 4;  // the low nibble after an escape is never read
    }
    for (bool endsRun = false; !endsRun && p < n;) {
      // Eight literals whose next pixels all need literals too: none ends the run.
      if (p + 9 <= n && NibbleWord(nibbles + p + 1) == kEscape * kEveryByte) {
        PutEightLiterals(out, kDecoded ? decoded + p : nullptr, target + p);
        p += 8;
        out += 16;
        continue;
      }
      endsRun = p + 1 < n && nibbles[p + 1] != kEscape;
      const uint16_t value = static_cast<uint16_t>((target[p] & kColourBits) | (endsRun ? 1 : 0));
      if constexpr (kDecoded) decoded[p] = value;
      *out++ = static_cast<uint8_t>(value >> 8);
      *out++ = static_cast<uint8_t>(value);
      ++p;
    }
  }
  if (high >= 0) *out++ = static_cast<uint8_t>(high << 4 | kEscape);  // the picture filled on a high nibble
  return out;
}

}  // namespace

VpkGeometry MakeVpkGeometry(int linePixels, int lines) {
  VpkGeometry g;
  g.pixels = linePixels * lines;
  g.linePixels = linePixels;
  const int l = linePixels;
  const int offsets[13] = {-2 * l, -l - 1, -l, -l + 1, -2, -1, 0, 1, 2, l - 1, l, l + 1, 2 * l};
  std::copy(std::begin(offsets), std::end(offsets), g.offsets);
  return g;
}

const VpkGeometry& PlayerVpkGeometry() {
  static const VpkGeometry geometry = MakeVpkGeometry(film::kVpkPictureWidth, film::kVpkPictureHeight);
  return geometry;
}

// A copy costs half a byte and a new literal run at most one more, so a
// literal never pays for a pixel that some reference gives, and a run ends
// where the next pixel can be copied: the first-match parse is the shortest.
std::vector<uint8_t> EncodeVpkPicture(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g,
                                      uint16_t* decoded) {
  Scratch& s = ThreadScratch();
  MatchNibbles(target, previous, g, s);
  // The longest stream: one literal run over the whole picture.
  s.stream.resize(static_cast<size_t>(2 * g.pixels + 2));
  uint8_t* end = decoded != nullptr
                     ? WriteStream<true>(s.nibbles.data(), target, previous, g, decoded, s.stream.data())
                     : WriteStream<false>(s.nibbles.data(), target, previous, g, decoded, s.stream.data());
  return std::vector<uint8_t>(s.stream.data(), end);
}

}  // namespace kinema::tools
