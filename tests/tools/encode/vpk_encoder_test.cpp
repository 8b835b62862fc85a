// The VPK encoder: its parse is the shortest the coding allows (checked
// against an exhaustive search on tiny pictures) and it rebuilds every
// picture's colours exactly.
#include <gtest/gtest.h>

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
      std::vector<uint16_t> decoded(target.size()), greedyDecoded(target.size()), rebuilt;
      const std::vector<uint8_t> codes = EncodeVpkPicture(target.data(), previous.data(), g, decoded.data());
      const std::vector<uint8_t> greedy = EncodeVpkPictureGreedy(target.data(), previous.data(), g, greedyDecoded.data());
      SCOPED_TRACE(testing::Message() << size.linePixels << "x" << size.lines << " round " << round);
      EXPECT_EQ(static_cast<int>(codes.size()), ShortestByExhaustiveSearch(target, previous, g));
      ASSERT_TRUE(ReferenceDecode(codes, previous, g, rebuilt));
      EXPECT_TRUE(SameColours(rebuilt, target));
      EXPECT_EQ(rebuilt, decoded);  // the encoder knows the flags the decoder ends with
      ASSERT_TRUE(ReferenceDecode(greedy, previous, g, rebuilt));
      EXPECT_TRUE(SameColours(rebuilt, target));
      // A copy costs half a byte and a new run at most one, so a literal never
      // pays for a pixel that some reference gives: first match is as short.
      EXPECT_EQ(codes.size(), greedy.size());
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
