#include "encode/vpk_encoder.h"

#include <algorithm>
#include <limits>

#include "film/limits.h"

namespace kinema::tools {

namespace {

constexpr uint8_t kEscape = 13;
constexpr int kFirstPreviousNibble = 6;  // nibbles 0-5 read the current picture
constexpr uint16_t kColourBits = 0xFFFE;
constexpr int kNoPath = std::numeric_limits<int>::max() / 4;

// The nibbles (bit n for nibble n) whose reference holds the target's colour
// at each pixel.
void MatchMasks(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g, std::vector<uint16_t>& masks) {
  const int n = g.pixels;
  masks.assign(static_cast<size_t>(n), 0);
  for (int nibble = 0; nibble < 13; ++nibble) {
    const int offset = g.offsets[nibble];
    const uint16_t* source = nibble < kFirstPreviousNibble ? target : previous;
    const int begin = std::max(0, -offset);
    const int end = std::min(n, n - offset);
    const uint16_t bit = static_cast<uint16_t>(1u << nibble);
    for (int p = begin; p < end; ++p) {
      if (((source[p + offset] ^ target[p]) & kColourBits) == 0) masks[static_cast<size_t>(p)] |= bit;
    }
  }
}

// Among equally short parses, the nibble chosen where several match: the same
// place in the previous picture first, then the nearest neighbours.
constexpr int kPreference[13] = {6, 5, 2, 7, 10, 4, 0, 1, 3, 8, 9, 11, 12};

struct NibbleChoice {
  uint8_t nibble[1 << 13];
  constexpr NibbleChoice() : nibble() {
    for (int mask = 1; mask < (1 << 13); ++mask) {
      for (int n : kPreference) {
        if (mask & (1 << n)) {
          nibble[mask] = static_cast<uint8_t>(n);
          break;
        }
      }
    }
  }
};
constexpr NibbleChoice kNibbleChoice;

int FirstNibble(uint16_t mask) { return kNibbleChoice.nibble[mask]; }

// Builds the stream nibble by nibble and keeps the decoder's picture beside it.
class StreamWriter {
 public:
  StreamWriter(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g, uint16_t* decoded)
      : target_(target), previous_(previous), g_(g), decoded_(decoded) {
    stream_.reserve(static_cast<size_t>(g.pixels));
  }
  void Copy(int p, int nibble) {
    const int q = p + g_.offsets[nibble];
    decoded_[p] = nibble < kFirstPreviousNibble ? decoded_[q] : previous_[q];
    Nibble(static_cast<uint8_t>(nibble));
  }
  void Escape() {
    if (high_ < 0) {
      stream_.push_back(kEscape << 4);  // the low nibble after an escape is never read
    } else {
      Nibble(kEscape);
    }
  }
  void Literal(int p, bool endsRun) {
    const uint16_t value = static_cast<uint16_t>((target_[p] & kColourBits) | (endsRun ? 1 : 0));
    decoded_[p] = value;
    stream_.push_back(static_cast<uint8_t>(value >> 8));
    stream_.push_back(static_cast<uint8_t>(value));
  }
  std::vector<uint8_t> Finish() {
    if (high_ >= 0) Nibble(kEscape);  // the picture filled on a high nibble; the low one pads the byte
    return std::move(stream_);
  }

 private:
  void Nibble(uint8_t nibble) {
    if (high_ < 0) {
      high_ = nibble;
    } else {
      stream_.push_back(static_cast<uint8_t>(high_ << 4 | nibble));
      high_ = -1;
    }
  }
  const uint16_t* target_;
  const uint16_t* previous_;
  const VpkGeometry& g_;
  uint16_t* decoded_;
  std::vector<uint8_t> stream_;
  int high_ = -1;
};

struct Scratch {
  std::vector<uint16_t> masks;
  std::vector<int> atByte, midByte, inRun;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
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

std::vector<uint8_t> EncodeVpkPicture(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g,
                                      uint16_t* decoded) {
  Scratch& s = ThreadScratch();
  MatchMasks(target, previous, g, s.masks);
  const int n = g.pixels;
  // Bytes still to come from pixel p on, in each of the decoder's three
  // states: at a code byte, after a high nibble (its byte already counted),
  // inside a literal run.
  s.atByte.assign(static_cast<size_t>(n) + 1, 0);
  s.midByte.assign(static_cast<size_t>(n) + 1, 0);
  s.inRun.assign(static_cast<size_t>(n) + 1, 0);
  int* atByte = s.atByte.data();
  int* midByte = s.midByte.data();
  int* inRun = s.inRun.data();
  const uint16_t* masks = s.masks.data();
  for (int p = n - 1; p >= 0; --p) {
    inRun[p] = 2 + std::min(atByte[p + 1], inRun[p + 1]);  // flag 1 ends the run, flag 0 goes on
    const bool match = masks[p] != 0;
    midByte[p] = std::min(match ? atByte[p + 1] : kNoPath, inRun[p]);
    atByte[p] = 1 + std::min(match ? midByte[p + 1] : kNoPath, inRun[p]);
  }

  StreamWriter out(target, previous, g, decoded);
  enum { kAtByte, kMidByte, kInRun } state = kAtByte;
  for (int p = 0; p < n;) {
    const bool match = masks[p] != 0;
    switch (state) {
      case kAtByte:
        if (match && midByte[p + 1] <= inRun[p]) {
          out.Copy(p, FirstNibble(masks[p]));
          ++p;
          state = kMidByte;
        } else {
          out.Escape();
          state = kInRun;
        }
        break;
      case kMidByte:
        if (match && atByte[p + 1] <= inRun[p]) {
          out.Copy(p, FirstNibble(masks[p]));
          ++p;
          state = kAtByte;
        } else {
          out.Escape();
          state = kInRun;
        }
        break;
      case kInRun: {
        const bool endsRun = p + 1 < n && atByte[p + 1] < inRun[p + 1];
        out.Literal(p++, endsRun);
        if (endsRun) state = kAtByte;
        break;
      }
    }
  }
  return out.Finish();
}

std::vector<uint8_t> EncodeVpkPictureGreedy(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g,
                                            uint16_t* decoded) {
  Scratch& s = ThreadScratch();
  MatchMasks(target, previous, g, s.masks);
  const int n = g.pixels;
  StreamWriter out(target, previous, g, decoded);
  bool inRun = false;
  for (int p = 0; p < n; ++p) {
    const uint16_t mask = s.masks[static_cast<size_t>(p)];
    if (!inRun && mask != 0) {
      out.Copy(p, FirstNibble(mask));
      continue;
    }
    if (!inRun) {
      out.Escape();
      inRun = true;
    }
    const bool endsRun = p + 1 < n && s.masks[static_cast<size_t>(p) + 1] != 0;
    out.Literal(p, endsRun);
    inRun = !endsRun;
  }
  return out.Finish();
}

}  // namespace kinema::tools
