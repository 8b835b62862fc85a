// The PC-9801-86 sound board: its identification port, the OPNA register pair
// (only what the player needs of it: the interrupt jumper on I/O port A, the
// two timers, the busy bit) and the PCM FIFO with its interrupt.
//
// The FIFO (32,768 bytes) drains continuously while its run bit is set, one
// sample pair at a time at the rate code's speed. Its level at a time is not
// stepped: it is computed from the time the FIFO last started, the rate and
// the bytes written, and the bytes that have left are handed, in order, to the
// host's sound output. The board interrupts (on the line of its jumper) when
// the level falls to the threshold; that crossing is a scheduled event.
//
// Every data format is played as the 16-bit stereo one (0x32): 4 bytes a sample
// pair, big-endian samples, left then right.
//
// When the FIFO runs empty nothing more leaves it; bytes written later start
// leaving one sample period after they arrive. A FIFO that stays at or below
// its threshold (a film without sound: the handler adds nothing) cannot cross
// it again, so the board asks again on its own: each time the space it asked
// for, 32,768 bytes less the threshold, would have been played since its last
// request, provided its flag has been cleared meanwhile. Such a film is then
// paced at one interrupt per 16,512 bytes of playing time (93.6 ms at
// 44,100 Hz), as the first interrupt after the start is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/bus.h"

namespace kinema::machine {

class SoundBoard : public TimedDevice, public PortDevice {
 public:
  static constexpr uint16_t kIdPort = 0xA460;
  static constexpr uint16_t kVolumePort = 0xA466;
  static constexpr uint16_t kControlPort = 0xA468;
  static constexpr uint16_t kSetupPort = 0xA46A;
  static constexpr uint16_t kDataPort = 0xA46C;
  static constexpr uint32_t kFifoBytes = 32768;
  static constexpr uint32_t kOpnaClockHz = 7'987'200;

  // Bytes that left the FIFO, in order, with the rate in millihertz (sample
  // pairs a second x 1000) and the volume attenuation 0..15: the board's
  // output, wired to the host's sound. A call without bytes tells the rate
  // that the bytes just taken in will leave at, when it is a new one.
  using Output = std::function<void(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation)>;

  // How the board is set on its switches: the interrupt it is jumpered to (3,
  // 10, 12 or 13, reported on OPNA port A) and the OPNA's address, 0x188
  // (bank 0, 0xA460 reads 0x4x) or 0x288 (bank 1, 0x5x).
  struct Jumpers {
    uint8_t irq = 12;
    uint8_t opnaBank = 0;
  };

  SoundBoard(Bus& bus, Jumpers jumpers, IrqLine interrupt, Output output);
  // Power-on: the FIFO empty and stopped, the OPNA's timers off.
  void Reset();

  // Time: the FIFO's threshold crossing, a starving FIFO's next request and the
  // OPNA timers' ends; the catch-up that drains the FIFO to the output.
  uint64_t NextEventTime() const override;
  void AdvanceTo(uint64_t now) override;
  // Ports: the board's, and the OPNA's address and data.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void OutString(uint16_t port, const uint8_t* bytes, size_t count) override;

  // Sample pairs a second x 1000 of rate code 0-7.
  static uint32_t RateMilliHz(uint8_t code);
  // The interrupt line (pic numbering) and the jumper code of OPNA port A
  // for an IRQ setting 3, 10, 12 or 13.
  static int LineOfIrq(uint8_t irq);
  static uint8_t JumperCode(uint8_t irq);

  // What the tests look at; the level is as of the last access or event.
  uint32_t level() const { return static_cast<uint32_t>(fifo_.written - fifo_.consumed); }
  uint32_t thresholdBytes() const { return (ports_.threshold + 1u) * 128u; }
  uint64_t bytesPlayed() const { return fifo_.consumed; }
  uint64_t bytesLost() const { return fifo_.lost; }
  uint8_t attenuation() const { return ports_.attenuation; }
  uint8_t format() const { return ports_.format; }
  bool flag() const { return ports_.flag; }
  bool opnaTimerRunning(int timer) const { return opna_.timers[timer].loaded; }
  uint8_t opnaRegister(uint8_t reg) const { return opna_.registers[reg]; }

 private:
  // 0xA468: bit 7 runs the FIFO, bit 5 enables its interrupt (and puts the
  // threshold behind 0xA46A), bits 2-0 are the rate code.
  static constexpr uint8_t kRunBit = 0x80, kInterruptEnableBit = 0x20, kRateMask = 0x07;
  bool Running() const { return ports_.control & kRunBit; }
  bool Armed() const { return (ports_.control & (kRunBit | kInterruptEnableBit)) == (kRunBit | kInterruptEnableBit); }
  uint32_t StarvePairs() const { return thresholdBytes() >= kFifoBytes ? 1 : (kFifoBytes - thresholdBytes()) / 4; }
  // time
  uint64_t PairTime(uint64_t base, uint64_t pairs) const;
  uint64_t PairsBy(uint64_t t) const;
  uint64_t CrossingTime() const;
  uint64_t StarveTime() const;
  uint64_t TimerClocks(int timer) const;
  uint64_t TimerEnd(int timer, uint64_t k) const;
  void ConsumeTo(uint64_t t);
  void Restart(uint64_t now);
  void RequestInterrupt();
  void RebaseStarve(uint64_t now);
  // ports
  void TakeByte(uint8_t value, uint64_t now);
  void WriteOpna(uint8_t reg, uint8_t value);

  Bus& bus_;
  Jumpers jumpers_;
  IrqLine interrupt_;
  Output output_;
  uint8_t idHigh_;  // the bank's half of 0xA460

  // The board's own ports.
  struct Ports {
    uint8_t idLow = 0;
    uint8_t control = 0;  // 0xA468 as written, bit 4 aside
    bool flag = false;    // 0xA468 bit 4: the FIFO has interrupted
    uint8_t threshold = 0x7F;
    uint8_t format = 0x32;
    uint8_t attenuation = 0;
  };
  struct OpnaTimer {
    bool loaded = false;
    uint64_t base = 0;     // when it was loaded
    uint64_t periods = 0;  // ends already counted
  };
  struct Opna {
    uint8_t address = 0;
    std::array<uint8_t, 256> registers{};
    int busyReads = 0;
    uint8_t flags = 0;  // bit 0 timer A, bit 1 timer B
    std::array<OpnaTimer, 2> timers{};
  };
  struct Fifo {
    std::array<uint8_t, kFifoBytes> ring{};
    uint64_t written = 0;        // bytes taken in since power-on
    uint64_t consumed = 0;       // bytes that have left
    uint64_t lost = 0;           // bytes written to a full FIFO
    uint64_t epochTime = 0;      // the drain's reference: when it last started
    uint64_t epochConsumed = 0;  // and what had left by then
    uint64_t starveBase = 0;     // a starving FIFO's schedule: its start
    uint64_t starveK = 1;        // and the request to come
  };
  Ports ports_;
  Opna opna_;
  Fifo fifo_;
  // Every event up to settledAt_ is handled and the FIFO drained to it, and
  // nothing has changed since but bytes taken in: a port access at that same
  // time (the FIFO handler's thousands of data bytes) has nothing to catch up.
  bool settled_ = false;
  uint32_t toldRate_ = 0;  // the rate last told to the output
  uint64_t settledAt_ = 0;
};

}  // namespace kinema::machine
