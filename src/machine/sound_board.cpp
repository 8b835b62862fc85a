#include "machine/sound_board.h"

#include <algorithm>
#include <utility>

namespace kinema::machine {

namespace {
// OPNA registers 0x24-0x25: timer A's 10-bit value (high 8 bits, low 2); 0x26
// timer B's; 0x27 the timers' control.
constexpr uint8_t kTimerAHigh = 0x24, kTimerALow = 0x25, kTimerB = 0x26, kTimerControl = 0x27;
constexpr uint8_t kLoadA = 0x01, kLoadB = 0x02, kEnableA = 0x04, kEnableB = 0x08, kResetA = 0x10, kResetB = 0x20;
constexpr uint8_t kPortA = 0x0E;        // I/O port A: the interrupt jumper in bits 7-6
constexpr uint8_t kPortB = 0x0F;
constexpr uint8_t kChipId = 0xFF;       // reads 0x01 on the YM2608
constexpr uint8_t kBusyBit = 0x80;      // OPNA status
constexpr uint8_t kFlagBit = 0x10;      // 0xA468 bit 4
constexpr uint8_t kResetBit = 0x08;     // 0xA468 bit 3
constexpr uint8_t kMixerPcmVolume = 0xA0;  // 0xA466 bits 7-4: the input that bits 3-0 attenuate
constexpr uint64_t kPicoPerSecond = 1'000'000'000'000ull;  // ns x 1000, against millihertz
}  // namespace

uint32_t SoundBoard::RateMilliHz(uint8_t code) {
  static constexpr uint32_t kRates[8] = {44'100'000, 33'075'000, 22'050'000, 16'537'500,
                                         11'025'000, 8'268'750,  5'512'500,  4'134'375};
  return kRates[code & kRateMask];
}

int SoundBoard::LineOfIrq(uint8_t irq) {
  switch (irq) {
    case 3: return 3;     // master IR3
    case 10: return 10;   // slave IR2
    case 13: return 13;   // slave IR5
    default: return 12;   // IRQ 12: slave IR4
  }
}

uint8_t SoundBoard::JumperCode(uint8_t irq) {
  switch (irq) {
    case 3: return 0;
    case 13: return 1;
    case 10: return 2;
    default: return 3;  // IRQ 12
  }
}

SoundBoard::SoundBoard(Bus& bus, Jumpers jumpers, IrqLine interrupt, Output output)
    : bus_(bus),
      jumpers_(jumpers),
      interrupt_(std::move(interrupt)),
      output_(std::move(output)),
      idHigh_(jumpers.opnaBank ? 0x50 : 0x40) {
  uint16_t opna = static_cast<uint16_t>(0x188 + 0x100 * jumpers.opnaBank);
  for (uint16_t port : {kIdPort, kVolumePort, kControlPort, kSetupPort, kDataPort, opna,
                        static_cast<uint16_t>(opna + 2)}) {
    bus_.MapPort(port, this);
  }
  bus_.AddTimedDevice(this);
}

void SoundBoard::Reset() {
  ports_ = {};
  opna_ = {};
  fifo_ = {};
  settled_ = false;
}

// ---- time -------------------------------------------------------------------

// When `pairs` sample pairs have left after `base`: the first moment at which
// the last of them is complete.
uint64_t SoundBoard::PairTime(uint64_t base, uint64_t pairs) const {
  unsigned __int128 ps = static_cast<unsigned __int128>(pairs) * kPicoPerSecond;
  uint32_t rate = RateMilliHz(ports_.control);
  return base + static_cast<uint64_t>((ps + rate - 1) / rate);
}

// Sample pairs completed from the epoch to `t`.
uint64_t SoundBoard::PairsBy(uint64_t t) const {
  if (t <= fifo_.epochTime) return 0;
  unsigned __int128 product = static_cast<unsigned __int128>(t - fifo_.epochTime) * RateMilliHz(ports_.control);
  return static_cast<uint64_t>(product / kPicoPerSecond);
}

uint64_t SoundBoard::CrossingTime() const {
  if (!Armed() || level() <= thresholdBytes()) return kNever;
  uint64_t target = fifo_.written - thresholdBytes();  // fifo_.consumed when the level reaches the threshold
  uint64_t pairs = (target - fifo_.epochConsumed + 3) / 4;
  return PairTime(fifo_.epochTime, pairs);
}

uint64_t SoundBoard::StarveTime() const {
  if (!Armed() || ports_.flag || level() > thresholdBytes()) return kNever;
  return PairTime(fifo_.starveBase, fifo_.starveK * StarvePairs());
}

// Timer A counts in steps of 144 master clocks (18.03 us), timer B in steps of
// 16 of those.
uint64_t SoundBoard::TimerClocks(int timer) const {
  if (timer == 0) {
    uint32_t na = static_cast<uint32_t>(opna_.registers[kTimerAHigh]) << 2 | (opna_.registers[kTimerALow] & 3);
    return 144ull * (1024 - na);
  }
  return 2304ull * (256 - opna_.registers[kTimerB]);
}

uint64_t SoundBoard::TimerEnd(int timer, uint64_t k) const {
  unsigned __int128 ns = static_cast<unsigned __int128>(k) * TimerClocks(timer) * 1'000'000'000u;
  return opna_.timers[timer].base + static_cast<uint64_t>((ns + kOpnaClockHz - 1) / kOpnaClockHz);
}

uint64_t SoundBoard::NextEventTime() const {
  uint64_t next = std::min(CrossingTime(), StarveTime());
  for (int t = 0; t < 2; ++t) {
    if (opna_.timers[t].loaded) next = std::min(next, TimerEnd(t, opna_.timers[t].periods + 1));
  }
  return next;
}

void SoundBoard::RequestInterrupt() {
  ports_.flag = true;
  interrupt_.Raise();
}

// The next request of a starving FIFO: the first point of its schedule after `now`.
void SoundBoard::RebaseStarve(uint64_t now) {
  if (now > fifo_.starveBase) {
    unsigned __int128 done = static_cast<unsigned __int128>(now - fifo_.starveBase) * RateMilliHz(ports_.control) / kPicoPerSecond;
    fifo_.starveK = std::max<uint64_t>(fifo_.starveK, static_cast<uint64_t>(done) / StarvePairs());
  }
  while (PairTime(fifo_.starveBase, fifo_.starveK * StarvePairs()) <= now) ++fifo_.starveK;
}

void SoundBoard::AdvanceTo(uint64_t now) {
  if (settled_ && settledAt_ == now) return;
  for (;;) {
    uint64_t crossing = CrossingTime();
    uint64_t starve = StarveTime();
    uint64_t timerA = opna_.timers[0].loaded ? TimerEnd(0, opna_.timers[0].periods + 1) : kNever;
    uint64_t timerB = opna_.timers[1].loaded ? TimerEnd(1, opna_.timers[1].periods + 1) : kNever;
    uint64_t at = std::min({crossing, starve, timerA, timerB});
    if (at > now) break;
    ConsumeTo(at);
    if (crossing == at) {
      RequestInterrupt();
      fifo_.starveBase = at;
      fifo_.starveK = 1;
    } else if (starve == at) {
      RequestInterrupt();
      RebaseStarve(at);
    }
    for (int t = 0; t < 2; ++t) {
      if (!(t == 0 ? timerA == at : timerB == at)) continue;
      ++opna_.timers[t].periods;
      uint8_t enable = t == 0 ? kEnableA : kEnableB;
      if (opna_.registers[kTimerControl] & enable) {
        opna_.flags |= static_cast<uint8_t>(1u << t);
        interrupt_.Raise();
      }
    }
  }
  ConsumeTo(now);
  settled_ = true;
  settledAt_ = now;
}

// Hands what has left the FIFO by `t` to the host, in order.
void SoundBoard::ConsumeTo(uint64_t t) {
  if (!Running()) return;
  uint64_t target = std::min(fifo_.epochConsumed + 4 * PairsBy(t), fifo_.written);
  while (fifo_.consumed < target) {
    size_t start = static_cast<size_t>(fifo_.consumed % kFifoBytes);
    size_t count = static_cast<size_t>(std::min<uint64_t>(target - fifo_.consumed, kFifoBytes - start));
    output_(fifo_.ring.data() + start, count, RateMilliHz(ports_.control), ports_.attenuation);
    fifo_.consumed += count;
  }
}

// The drain starts counting sample periods afresh at `now`.
void SoundBoard::Restart(uint64_t now) {
  fifo_.epochTime = now;
  fifo_.epochConsumed = fifo_.consumed;
}

// ---- ports ------------------------------------------------------------------

uint8_t SoundBoard::In(uint16_t port) {
  AdvanceTo(bus_.now());
  switch (port) {
    case kIdPort: return static_cast<uint8_t>(idHigh_ | ports_.idLow);
    case kControlPort: return static_cast<uint8_t>(ports_.control | (ports_.flag ? kFlagBit : 0));
    case kSetupPort: return (ports_.control & kInterruptEnableBit) ? ports_.threshold : ports_.format;
    case kVolumePort:
    case kDataPort: return 0xFF;
    default: break;
  }
  if (port & 2) {  // OPNA data
    switch (opna_.address) {
      case kPortA: return static_cast<uint8_t>(JumperCode(jumpers_.irq) << 6 | 0x3F);
      case kPortB: return 0xFF;
      case kChipId: return 0x01;
      default: return opna_.registers[opna_.address];
    }
  }
  // OPNA status: busy for a fixed number of reads after a data write.
  uint8_t status = opna_.flags;
  if (opna_.busyReads > 0) {
    status |= kBusyBit;
    --opna_.busyReads;
  }
  return status;
}

void SoundBoard::WriteOpna(uint8_t reg, uint8_t value) {
  opna_.registers[reg] = value;
  opna_.busyReads = 1;
  if (reg != kTimerControl) return;
  uint64_t now = bus_.now();
  for (int t = 0; t < 2; ++t) {
    bool load = value & (t == 0 ? kLoadA : kLoadB);
    if (load && !opna_.timers[t].loaded) opna_.timers[t] = {true, now, 0};
    if (!load) opna_.timers[t].loaded = false;
  }
  if (value & kResetA) opna_.flags &= static_cast<uint8_t>(~1u);
  if (value & kResetB) opna_.flags &= static_cast<uint8_t>(~2u);
}

void SoundBoard::TakeByte(uint8_t value, uint64_t now) {
  // The rate the bytes taken in will leave at is told to the output before
  // any of them leaves, so a run whose FIFO never plays still has its rate.
  if (const uint32_t rate = RateMilliHz(ports_.control); rate != toldRate_) {
    toldRate_ = rate;
    output_(fifo_.ring.data(), 0, rate, ports_.attenuation);
  }
  if (level() >= kFifoBytes) {
    ++fifo_.lost;
    return;
  }
  if (Running() && level() == 0) Restart(now);  // ran dry: the new bytes start afresh
  fifo_.ring[fifo_.written % kFifoBytes] = value;
  ++fifo_.written;
}

// A handler's frame of sound: one catch-up, after which the board stays
// settled for every byte.
void SoundBoard::OutString(uint16_t port, const uint8_t* bytes, size_t count) {
  if (port != kDataPort) {
    PortDevice::OutString(port, bytes, count);
    return;
  }
  const uint64_t now = bus_.now();
  AdvanceTo(now);
  for (size_t i = 0; i < count; ++i) TakeByte(bytes[i], now);
}

void SoundBoard::Out(uint16_t port, uint8_t value) {
  uint64_t now = bus_.now();
  AdvanceTo(now);
  // Bytes taken in keep the board settled at `now`: the threshold crossing
  // only moves later (the FIFO holds more), and nothing else they change is
  // scheduled. Every other write may bring an event forward.
  if (port != kDataPort) settled_ = false;
  switch (port) {
    case kIdPort:
      ports_.idLow = value & 0x0F;
      return;
    case kVolumePort:
      if ((value & 0xF0) == kMixerPcmVolume) ports_.attenuation = value & 0x0F;  // other nibbles: other mixer inputs
      return;
    case kSetupPort:
      if (ports_.control & kInterruptEnableBit) ports_.threshold = value;
      else ports_.format = value;
      return;
    case kDataPort:
      TakeByte(value, now);
      return;
    case kControlPort: {
      bool wasRunning = Running();
      bool wasArmed = Armed();
      uint8_t oldRate = ports_.control & kRateMask;
      ports_.control = value & static_cast<uint8_t>(~kFlagBit);
      if (value & kResetBit) fifo_.written = fifo_.consumed;  // the reset empties the FIFO
      if (Running() && (!wasRunning || (ports_.control & kRateMask) != oldRate)) Restart(now);
      if (Armed() && !wasArmed) {
        fifo_.starveBase = now;
        fifo_.starveK = 1;
      }
      if (!(value & kFlagBit) && ports_.flag) {
        ports_.flag = false;
        RebaseStarve(now);
      }
      return;
    }
    default:
      break;
  }
  if (port & 2) WriteOpna(opna_.address, value);
  else opna_.address = value;
}

}  // namespace kinema::machine
