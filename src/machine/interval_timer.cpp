#include "machine/interval_timer.h"

#include <utility>

namespace kinema::machine {

IntervalTimer::IntervalTimer(Bus& bus, uint32_t inputHz, IrqLine output)
    : bus_(bus), output_(std::move(output)), inputHz_(inputHz) {
  bus_.MapPort(kCounter0Port, this);
  bus_.MapPort(kControlPort, this);
  bus_.AddTimedDevice(this);
}

// ceil(k * divisor / inputHz seconds), in nanoseconds, without drift: the
// k-th end is always computed from the load time.
uint64_t IntervalTimer::PeriodEnd(uint64_t k) const {
  unsigned __int128 counts = static_cast<unsigned __int128>(k) * divisor_;
  unsigned __int128 ns = (counts * 1'000'000'000u + inputHz_ - 1) / inputHz_;
  return base_ + static_cast<uint64_t>(ns);
}

uint64_t IntervalTimer::NextEventTime() const {
  if (!running_) return kNever;
  return PeriodEnd(periods_ + 1);
}

// Ends of period that fall together (a long jump of the clock) reach the
// controller as one request, as the edges would while nobody acknowledged them.
void IntervalTimer::AdvanceTo(uint64_t now) {
  if (!running_ || PeriodEnd(periods_ + 1) > now) return;
  output_.Raise();
  if (mode_ != 2 && mode_ != 3) {  // one-shot modes end at the terminal count
    ++periods_;
    running_ = false;
    return;
  }
  // The k-th end has come when k x divisor counts fit into the time elapsed.
  unsigned __int128 counts = static_cast<unsigned __int128>(now - base_) * inputHz_ / 1'000'000'000u;
  periods_ = static_cast<uint64_t>(counts / divisor_);
}

void IntervalTimer::Load() {
  AdvanceTo(bus_.now());
  divisor_ = pending_ == 0 ? 65536u : pending_;
  base_ = bus_.now();
  periods_ = 0;
  running_ = true;
}

uint16_t IntervalTimer::CurrentCount() const {
  if (!running_) return static_cast<uint16_t>(divisor_);
  unsigned __int128 elapsedCounts =
      static_cast<unsigned __int128>(bus_.now() - base_) * inputHz_ / 1'000'000'000u;
  uint32_t intoPeriod = static_cast<uint32_t>(elapsedCounts % divisor_);
  return static_cast<uint16_t>(divisor_ - intoPeriod);
}

uint8_t IntervalTimer::In(uint16_t port) {
  if (port != kCounter0Port) return 0xFF;
  AdvanceTo(bus_.now());
  uint16_t count = latched_ ? latch_ : CurrentCount();
  bool high = access_ == 2 || (access_ == 3 && readHighNext_);
  if (access_ == 3) readHighNext_ = !readHighNext_;
  if (access_ != 3 || !readHighNext_) latched_ = false;  // a latch lasts until it has been read whole
  return static_cast<uint8_t>(high ? count >> 8 : count & 0xFF);
}

void IntervalTimer::Out(uint16_t port, uint8_t value) {
  if (port == kControlPort) {
    if ((value >> 6) != 0) return;  // counters 1 and 2 drive the speaker and the serial clock
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      latch_ = CurrentCount();
      latched_ = true;
      return;
    }
    AdvanceTo(bus_.now());
    access_ = access;
    mode_ = (value >> 1) & 7;
    if (mode_ > 5) mode_ -= 4;  // modes 6 and 7 are modes 2 and 3
    highNext_ = access_ == 2;
    readHighNext_ = false;
    running_ = false;  // a new control word stops the counter until a count is loaded
    return;
  }
  if (port != kCounter0Port) return;
  switch (access_) {
    case 1:
      pending_ = value;
      Load();
      break;
    case 2:
      pending_ = static_cast<uint16_t>(value << 8);
      Load();
      break;
    default:
      if (!highNext_) {
        pending_ = value;
        highNext_ = true;
      } else {
        pending_ = static_cast<uint16_t>(pending_ | value << 8);
        highNext_ = false;
        Load();
      }
      break;
  }
}

}  // namespace kinema::machine
