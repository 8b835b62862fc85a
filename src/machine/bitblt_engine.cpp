/*
 * Carries out rectangle fills and copies on a byte vector the moment they are started, and keeps
 * only a count of status reads to look busy afterwards. Operation::Of decodes the registers into
 * signed numbers, Start applies them and adds to busyReads_, and ReadStatus uses that count up one
 * poll at a time.
 */
#include "machine/bitblt_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kinema::machine {

namespace {
uint32_t Word(const std::array<uint8_t, 64>& gr, int low) { return gr[low] | (uint32_t{gr[low + 1]} << 8); }
uint32_t Address(const std::array<uint8_t, 64>& gr, int low) {
  return gr[low] | (uint32_t{gr[low + 1]} << 8) | (uint32_t{gr[low + 2] & 0x3Fu} << 16);
}
constexpr uint8_t kReverseBit = 0x01;  // GR30
}  // namespace

BitBltEngine::Operation BitBltEngine::Operation::Of(const std::array<uint8_t, 64>& gr) {
  // Width and height are stored less one, so zero still means one byte or one line: GR20 = 0x7F
  // with GR21 = 0x02 gives 0x27F + 1 = 640 bytes.
  return {.widthBytes = (Word(gr, 0x20) & 0x1FFF) + 1,
          .lines = (Word(gr, 0x22) & 0x07FF) + 1,
          .dstPitch = Word(gr, 0x24) & 0x1FFF,
          .srcPitch = Word(gr, 0x26) & 0x1FFF,
          .dst = Address(gr, 0x28),
          .src = Address(gr, 0x2C),
          .reverse = (gr[0x30] & kReverseBit) != 0,
          .rop = gr[0x32]};
}

bool BitBltEngine::Start(const Operation& op, std::vector<uint8_t>& memory) {
  const auto [widthBytes, lines, dstPitch, srcPitch, dst, src, reverse, rop] = op;
  const int64_t step = reverse ? -1 : 1;
  const int64_t size = static_cast<int64_t>(memory.size());

  // A later operation queues behind the one still running.
  busyReads_ += 1 + static_cast<uint32_t>(widthBytes * lines / 65536);

  // The busy count is already charged here, so an operation that leaves memory alone still polls
  // as busy; 640 bytes by 400 lines costs 1 + 256000 / 65536 = 4 reads.
  if (rop != kRopZero && rop != kRopSource) return false;  // other raster operations are not modelled
  bool changed = false;
  // Byte by byte in the engine's own order, so an overlapping copy behaves as
  // the hardware's does; bytes outside video memory are skipped (clipped).
  for (int64_t line = 0; line < lines; ++line) {
    // In reverse, dst and src name the last byte of the rectangle and the pitch is subtracted, so
    // signed addresses may drop below zero.
    int64_t d = dst + step * line * dstPitch;
    int64_t s = src + step * line * srcPitch;
    // A forward line wholly inside memory, not reading what it writes: at once.
    const bool inside = step == 1 && d >= 0 && d + widthBytes <= size &&
                        (rop == kRopZero || (s >= 0 && s + widthBytes <= size && (s + widthBytes <= d || d + widthBytes <= s)));
    if (inside) {
      uint8_t* target = memory.data() + d;
      const size_t count = static_cast<size_t>(widthBytes);
      if (rop == kRopSource) {
        const uint8_t* from = memory.data() + s;
        // Compared first so that rewriting identical bytes does not report a change.
        if (std::memcmp(target, from, count) != 0) {
          std::memcpy(target, from, count);
          changed = true;
        }
      } else if (std::any_of(target, target + count, [](uint8_t b) { return b != 0; })) {
        std::memset(target, 0, count);
        changed = true;
      }
      continue;
    }
    for (int64_t i = 0; i < widthBytes; ++i, d += step, s += step) {
      if (d < 0 || d >= size) continue;
      uint8_t value = 0;
      if (rop == kRopSource) {
        // A source byte outside memory leaves the destination byte as it was, not zeroed.
        if (s < 0 || s >= size) continue;
        value = memory[static_cast<size_t>(s)];
      }
      uint8_t& target = memory[static_cast<size_t>(d)];
      if (target != value) {
        target = value;
        changed = true;
      }
    }
  }
  return changed;
}

uint8_t BitBltEngine::ReadStatus(uint8_t gr31) {
  uint8_t status = gr31 & static_cast<uint8_t>(~(kBusyBit | kStartBit));
  if (busyReads_ > 0) {
    --busyReads_;
    status |= kBusyBit;
  }
  return status;
}

}  // namespace kinema::machine
