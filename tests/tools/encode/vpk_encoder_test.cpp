// The VPK encoder: its parse is the shortest the coding allows (checked
// against an exhaustive search on tiny pictures, and byte for byte against a
// dynamic-programming parse on pictures of every kind) and it rebuilds every
// picture's colours exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <queue>
#include <random>
#include <tuple>

#include "film/vpk_decoder.h"
#include "encode/vpk_encoder.h"

namespace kinema::tools {
namespace {

constexpr uint16_t kColour = 0xFFFE;

// A decoder for pictures of any size with the coding's references scaled to
// the line length. It refuses (false) what the coding leaves undefined:
// nibbles 14 and 15, references outside the picture, a stream that ends early.
bool ReferenceDecode(const std::vector<uint8_t>& codes, const std::vector<uint16_t>& previous, const VpkGeometry& g,
                     std::vector<uint16_t>& out) {
  out.assign(static_cast<size_t>(g.pixels), 0);
  size_t next = 0;
  int pos = 0;
  bool literal = false;
  auto copy = [&](int nibble) {
    if (nibble > 12) return false;
    const int q = pos + g.offsets[nibble];
    if (q < 0 || q >= g.pixels || (nibble < 6 && q >= pos)) return false;
    out[static_cast<size_t>(pos)] = nibble < 6 ? out[static_cast<size_t>(q)] : previous[static_cast<size_t>(q)];
    ++pos;
    return true;
  };
  while (pos < g.pixels) {
    if (literal) {
      if (next + 2 > codes.size()) return false;
      const uint16_t value = static_cast<uint16_t>(codes[next] << 8 | codes[next + 1]);
      next += 2;
      out[static_cast<size_t>(pos++)] = value;
      literal = (value & 1) == 0;
      continue;
    }
    if (next >= codes.size()) return false;
    const int byte = codes[next++];
    if (byte >> 4 == 13) {
      literal = true;
      continue;
    }
    if (!copy(byte >> 4)) return false;
    if (pos >= g.pixels) break;
    if ((byte & 15) == 13) literal = true;
    else if (!copy(byte & 15)) return false;
  }
  return next == codes.size();
}

bool SameColours(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i] & kColour) != (b[i] & kColour)) return false;
  }
  return true;
}

// The length of the shortest stream of all: a search over every code byte
// and every literal whose colour is right (any other literal spoils the
// picture), over the decoder's whole state, flags of the built picture
// included.
int ShortestByExhaustiveSearch(const std::vector<uint16_t>& target, const std::vector<uint16_t>& previous,
                               const VpkGeometry& g) {
  using State = std::tuple<int, bool, std::vector<uint16_t>>;  // pos, literal mode, pixels built
  std::priority_queue<std::pair<int, State>, std::vector<std::pair<int, State>>, std::greater<>> open;
  std::map<State, int> best;
  open.push({0, State{0, false, {}}});
  while (!open.empty()) {
    auto [cost, state] = open.top();
    open.pop();
    auto& [pos, literal, built] = state;
    if (pos == g.pixels) return cost;
    if (auto it = best.find(state); it != best.end() && it->second < cost) continue;
    auto push = [&](int added, int newPos, bool newLiteral, std::vector<uint16_t> pixels) {
      State next{newPos, newLiteral, std::move(pixels)};
      auto it = best.find(next);
      if (it != best.end() && it->second <= cost + added) return;
      best[next] = cost + added;
      open.push({cost + added, next});
    };
    auto reference = [&](const std::vector<uint16_t>& pixels, int at, int nibble, uint16_t& value) {
      if (nibble > 12) return false;
      const int q = at + g.offsets[nibble];
      if (q < 0 || q >= g.pixels || (nibble < 6 && q >= at)) return false;
      value = nibble < 6 ? pixels[static_cast<size_t>(q)] : previous[static_cast<size_t>(q)];
      return (value & kColour) == (target[static_cast<size_t>(at)] & kColour);
    };
    if (literal) {
      for (uint16_t flag = 0; flag < 2; ++flag) {
        std::vector<uint16_t> pixels = built;
        pixels.push_back(static_cast<uint16_t>((target[static_cast<size_t>(pos)] & kColour) | flag));
        push(2, pos + 1, flag == 0 && pos + 1 < g.pixels, std::move(pixels));
      }
      continue;
    }
    for (int byte = 0; byte < 256; ++byte) {
      const int high = byte >> 4, low = byte & 15;
      if (high == 13) {
        if (low == 0) push(1, pos, true, built);  // the low nibble is never read: one byte value stands for all
        continue;
      }
      std::vector<uint16_t> pixels = built;
      uint16_t value;
      if (!reference(pixels, pos, high, value)) continue;
      pixels.push_back(value);
      if (pos + 1 == g.pixels) {
        push(1, pos + 1, false, std::move(pixels));
        continue;
      }
      if (low == 13) {
        push(1, pos + 1, true, std::move(pixels));
        continue;
      }
      if (!reference(pixels, pos + 1, low, value)) continue;
      pixels.push_back(value);
      push(1, pos + 2, false, std::move(pixels));
    }
  }
  return -1;
}

// The coder as first written, the definition the fast one keeps to byte for
// byte: every nibble's matches found one nibble at a time, then the shortest
// parse by dynamic programming over the decoder's three states (at a code
// byte, after a high nibble, inside a literal run), ties broken towards
// copies and the nibbles of kPreference.
std::vector<uint8_t> ShortestParseCoder(const uint16_t* target, const uint16_t* previous, const VpkGeometry& g,
                                        uint16_t* decoded) {
  const int n = g.pixels;
  constexpr int kPreference[13] = {6, 5, 2, 7, 10, 4, 0, 1, 3, 8, 9, 11, 12};
  std::vector<int> nibbleAt(static_cast<size_t>(n), -1);
  for (int p = 0; p < n; ++p) {
    for (int nibble : kPreference) {
      const int q = p + g.offsets[nibble];
      const uint16_t* source = nibble < 6 ? target : previous;
      if (q >= 0 && q < n && ((source[q] ^ target[p]) & kColour) == 0) {
        nibbleAt[static_cast<size_t>(p)] = nibble;
        break;
      }
    }
  }
  constexpr int kNoPath = 1 << 28;
  std::vector<int> atByte(static_cast<size_t>(n) + 1, 0), midByte = atByte, inRun = atByte;
  for (int p = n - 1; p >= 0; --p) {
    const size_t i = static_cast<size_t>(p);
    const bool match = nibbleAt[i] >= 0;
    inRun[i] = 2 + std::min(atByte[i + 1], inRun[i + 1]);
    midByte[i] = std::min(match ? atByte[i + 1] : kNoPath, inRun[i]);
    atByte[i] = 1 + std::min(match ? midByte[i + 1] : kNoPath, inRun[i]);
  }
  std::vector<uint8_t> codes;
  int high = -1;
  auto nibbleOut = [&](int nibble) {
    if (high < 0) {
      high = nibble;
    } else {
      codes.push_back(static_cast<uint8_t>(high << 4 | nibble));
      high = -1;
    }
  };
  enum { kAtByte, kMidByte, kInRun } state = kAtByte;
  for (int p = 0; p < n;) {
    const size_t i = static_cast<size_t>(p);
    const int nibble = nibbleAt[i];
    const int afterCopy = state == kAtByte ? midByte[i + 1] : atByte[i + 1];
    if (state != kInRun && nibble >= 0 && afterCopy <= inRun[i]) {
      const int q = p + g.offsets[nibble];
      decoded[i] = nibble < 6 ? decoded[static_cast<size_t>(q)] : previous[static_cast<size_t>(q)];
      nibbleOut(nibble);
      state = state == kAtByte ? kMidByte : kAtByte;
      ++p;
    } else if (state != kInRun) {
      if (high < 0) codes.push_back(13 << 4);
      else nibbleOut(13);
      state = kInRun;
    } else {
      const bool endsRun = p + 1 < n && atByte[i + 1] < inRun[i + 1];
      decoded[i] = static_cast<uint16_t>((target[i] & kColour) | (endsRun ? 1 : 0));
      codes.push_back(static_cast<uint8_t>(decoded[i] >> 8));
      codes.push_back(static_cast<uint8_t>(decoded[i]));
      ++p;
      if (endsRun) state = kAtByte;
    }
  }
  if (high >= 0) nibbleOut(13);
  return codes;
}

// Pixels of `colours` colours of a small palette with random flags, or of
// any value (0).
void Noise(std::vector<uint16_t>& picture, int colours, std::mt19937& random) {
  const uint16_t palette[] = {0x0000, 0x8420, 0xF83E, 0x07C0, 0x003E};
  for (uint16_t& p : picture) {
    p = static_cast<uint16_t>(colours == 0 ? random() : palette[random() % static_cast<unsigned>(colours)] | (random() & 1));
  }
}

TEST(VpkEncoder, ParseIsAsShortAsAnExhaustiveSearchOnTinyPictures) {
  std::mt19937 random(7);
  const uint16_t palette[] = {0x0000, 0x8420, 0xF83E, 0x07C0};
  struct Size {
    int linePixels, lines, colours;
  };
  for (Size size : {Size{3, 2, 2}, Size{3, 2, 4}, Size{2, 3, 3}, Size{4, 2, 3}, Size{7, 1, 2}}) {
    const VpkGeometry g = MakeVpkGeometry(size.linePixels, size.lines);
    for (int round = 0; round < 60; ++round) {
      std::vector<uint16_t> target(static_cast<size_t>(g.pixels)), previous(static_cast<size_t>(g.pixels));
      for (uint16_t& p : target) p = static_cast<uint16_t>(palette[random() % size.colours] | (random() & 1));
      for (uint16_t& p : previous) p = static_cast<uint16_t>(palette[random() % size.colours] | (random() & 1));
      std::vector<uint16_t> decoded(target.size()), shortestDecoded(target.size()), rebuilt;
      const std::vector<uint8_t> codes = EncodeVpkPicture(target.data(), previous.data(), g, decoded.data());
      const std::vector<uint8_t> shortest = ShortestParseCoder(target.data(), previous.data(), g, shortestDecoded.data());
      SCOPED_TRACE(testing::Message() << size.linePixels << "x" << size.lines << " round " << round);
      EXPECT_EQ(static_cast<int>(codes.size()), ShortestByExhaustiveSearch(target, previous, g));
      ASSERT_TRUE(ReferenceDecode(codes, previous, g, rebuilt));
      EXPECT_TRUE(SameColours(rebuilt, target));
      EXPECT_EQ(rebuilt, decoded);  // the encoder knows the flags the decoder ends with
      ASSERT_TRUE(ReferenceDecode(shortest, previous, g, rebuilt));
      EXPECT_TRUE(SameColours(rebuilt, target));
      // A copy costs half a byte and a new run at most one, so a literal never
      // pays for a pixel that some reference gives: the first-match parse is
      // the shortest parse, byte for byte.
      EXPECT_EQ(codes, shortest);
    }
  }
}

TEST(VpkEncoder, GivesTheShortestParseCodersStreams) {
  using Picture = std::vector<uint16_t>;
  struct Case {
    const char* what;
    void (*make)(Picture& target, Picture& previous, const VpkGeometry& g, std::mt19937& random);
  };
  const Case cases[] = {
      {"noise on noise", [](Picture& t, Picture& p, const VpkGeometry&, std::mt19937& r) { Noise(t, 0, r), Noise(p, 0, r); }},
      {"two colours on two colours",
       [](Picture& t, Picture& p, const VpkGeometry&, std::mt19937& r) { Noise(t, 2, r), Noise(p, 2, r); }},
      {"five colours on three",
       [](Picture& t, Picture& p, const VpkGeometry&, std::mt19937& r) { Noise(t, 5, r), Noise(p, 3, r); }},
      {"the previous picture again", [](Picture& t, Picture& p, const VpkGeometry&, std::mt19937& r) { Noise(p, 0, r), t = p; }},
      {"the previous picture with other flags",
       [](Picture& t, Picture& p, const VpkGeometry&, std::mt19937& r) {
         Noise(p, 0, r);
         t = p;
         for (uint16_t& pixel : t) pixel ^= static_cast<uint16_t>(r() & 1);
       }},
      {"one colour after another: the first pixel has nothing to copy",
       [](Picture& t, Picture& p, const VpkGeometry&, std::mt19937&) {
         std::fill(t.begin(), t.end(), 0x1234), std::fill(p.begin(), p.end(), 0x4320);
       }},
      {"a gradient moved a pixel right and a line down",
       [](Picture& t, Picture& p, const VpkGeometry& g, std::mt19937&) {
         for (int i = 0; i < g.pixels; ++i) {
           const int x = i % g.linePixels, y = i / g.linePixels;
           p[static_cast<size_t>(i)] = static_cast<uint16_t>((x * 3 + y * 5) << 1);
           t[static_cast<size_t>(i)] = static_cast<uint16_t>(((x - 1) * 3 + (y - 1) * 5) << 1 | (x & 1));
         }
       }},
      {"noise whose only matches lie on the first and last two lines and columns",
       [](Picture& t, Picture& p, const VpkGeometry& g, std::mt19937& r) {
         Noise(t, 0, r);
         Noise(p, 0, r);
         const int lines = g.pixels / g.linePixels;
         for (int i = 0; i < g.pixels; ++i) {
           const int x = i % g.linePixels, y = i / g.linePixels;
           if (x >= 2 && y >= 2 && x < g.linePixels - 2 && y < lines - 2) continue;
           t[static_cast<size_t>(i)] = 0x5550;
           p[static_cast<size_t>(i)] = 0x5551;
         }
       }},
  };
  std::mt19937 random(11);
  struct Size {
    int linePixels, lines;
  };
  for (Size size : {Size{128, 120}, Size{33, 17}, Size{16, 2}, Size{5, 3}, Size{2, 9}, Size{1, 6}}) {
    const VpkGeometry g = MakeVpkGeometry(size.linePixels, size.lines);
    for (const Case& c : cases) {
      for (int round = 0; round < 3; ++round) {
        std::vector<uint16_t> target(static_cast<size_t>(g.pixels)), previous(target.size());
        c.make(target, previous, g, random);
        // A picture wide as one pixel copies a pixel onto itself: what the
        // buffer held before stays, in both coders alike.
        std::vector<uint16_t> decoded(target.size(), 0xABCD), expectedDecoded = decoded;
        SCOPED_TRACE(testing::Message() << c.what << ", " << size.linePixels << "x" << size.lines << " round " << round);
        const std::vector<uint8_t> expected =
            ShortestParseCoder(target.data(), previous.data(), g, expectedDecoded.data());
        EXPECT_EQ(EncodeVpkPicture(target.data(), previous.data(), g, decoded.data()), expected);
        EXPECT_EQ(decoded, expectedDecoded);
        EXPECT_EQ(EncodeVpkPicture(target.data(), previous.data(), g, nullptr), expected) << "the stream alone";
      }
    }
  }
}

TEST(VpkEncoder, KnownStreamsForSmallPictures) {
  const VpkGeometry g = MakeVpkGeometry(4, 1);
  struct Case {
    const char* what;
    std::vector<uint16_t> target, previous;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {"the previous picture again: nibble 6 twice a byte", {2, 4, 6, 8}, {2, 4, 6, 8}, {0x66, 0x66}},
      {"one new colour, then copies of it to the left",
       {0x1234, 0x1234, 0x1234, 0x1234}, {0, 0, 0, 0}, {0xD0, 0x12, 0x35, 0x55, 0x5D}},
      {"the flag of a literal is free: a run ends where it is shortest",
       {0x1235, 0x1235, 0x1235, 0x1235}, {0, 0, 0, 0}, {0xD0, 0x12, 0x35, 0x55, 0x5D}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> decoded(c.target.size()), rebuilt;
    EXPECT_EQ(EncodeVpkPicture(c.target.data(), c.previous.data(), g, decoded.data()), c.codes) << c.what;
    ASSERT_TRUE(ReferenceDecode(c.codes, c.previous, g, rebuilt)) << c.what;
    EXPECT_TRUE(SameColours(rebuilt, c.target)) << c.what;
  }
  // Three pixels: the third comes on a high nibble and the byte is padded.
  const VpkGeometry three = MakeVpkGeometry(3, 1);
  std::vector<uint16_t> target = {0x10, 0x20, 0x30}, decoded(3);
  EXPECT_EQ(EncodeVpkPicture(target.data(), target.data(), three, decoded.data()), (std::vector<uint8_t>{0x66, 0x6D}));
}

}  // namespace
}  // namespace kinema::tools
