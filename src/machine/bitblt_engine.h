// The CL-GD54xx BitBlt engine: rectangles copied or filled inside video memory.
//
// Programmed through graphics controller registers GR20 to GR33 and started by
// writing bit 1 of GR31. The work is done at the start; what the processor sees
// afterwards is the busy bit (GR31 bit 0), which stays set for a number of
// status reads that grows with the size of the rectangle. Polls do not let
// virtual time pass, so a count of reads is what keeps a run deterministic.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kinema::machine {

class BitBltEngine {
 public:
  static constexpr uint8_t kStatusIndex = 0x31;
  static constexpr uint8_t kStartBit = 0x02;
  static constexpr uint8_t kBusyBit = 0x01;
  static constexpr uint8_t kRopZero = 0x00;    // destination = 0 (black)
  static constexpr uint8_t kRopSource = 0x0D;  // destination = source

  // An operation as GR20 to GR32 describe it.
  struct Operation {
    int64_t widthBytes;  // GR20-21 + 1
    int64_t lines;       // GR22-23 + 1
    int64_t dstPitch;    // GR24-25
    int64_t srcPitch;    // GR26-27
    int64_t dst;         // GR28-2A: video memory address
    int64_t src;         // GR2C-2E
    bool reverse;        // GR30 bit 0: addresses count down from the start
    uint8_t rop;         // GR32
    static Operation Of(const std::array<uint8_t, 64>& gr);
  };

  // Power-on: idle.
  void Reset() { busyReads_ = 0; }
  // Runs `op` over `memory`. Returns true when a byte of video memory changed.
  bool Start(const Operation& op, std::vector<uint8_t>& memory);
  // A read of GR31: the busy bit while the operation is still running.
  uint8_t ReadStatus(uint8_t gr31);
  bool busy() const { return busyReads_ > 0; }

 private:
  uint32_t busyReads_ = 0;
};

}  // namespace kinema::machine
