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
  unsigned __int128 counts = static_cast<unsigned __int128>(k) * counter_.divisor;
  unsigned __int128 ns = (counts * 1'000'000'000u + inputHz_ - 1) / inputHz_;
  return counter_.base + static_cast<uint64_t>(ns);
}

uint64_t IntervalTimer::NextEventTime() const {
  if (!counter_.running) return kNever;
  return PeriodEnd(counter_.periods + 1);
}

// Ends of period that fall together (a long jump of the clock) reach the
// controller as one request, as the edges would while nobody acknowledged them.
void IntervalTimer::AdvanceTo(uint64_t now) {
  if (!counter_.running || PeriodEnd(counter_.periods + 1) > now) return;
  output_.Raise();
  if (counter_.mode != 2 && counter_.mode != 3) {  // one-shot modes end at the terminal count
    ++counter_.periods;
    counter_.running = false;
    return;
  }
  // The k-th end has come when k x divisor counts fit into the time elapsed.
  unsigned __int128 counts = static_cast<unsigned __int128>(now - counter_.base) * inputHz_ / 1'000'000'000u;
  counter_.periods = static_cast<uint64_t>(counts / counter_.divisor);
}

void IntervalTimer::Load() {
  AdvanceTo(bus_.now());
  counter_.divisor = counter_.pending == 0 ? 65536u : counter_.pending;
  counter_.base = bus_.now();
  counter_.periods = 0;
  counter_.running = true;
}

uint16_t IntervalTimer::CurrentCount() const {
  if (!counter_.running) return static_cast<uint16_t>(counter_.divisor);
  unsigned __int128 elapsedCounts =
      static_cast<unsigned __int128>(bus_.now() - counter_.base) * inputHz_ / 1'000'000'000u;
  uint32_t intoPeriod = static_cast<uint32_t>(elapsedCounts % counter_.divisor);
  return static_cast<uint16_t>(counter_.divisor - intoPeriod);
}

IntervalTimer::ControlWord IntervalTimer::ControlWord::Of(uint8_t value) {
  uint8_t mode = (value >> 1) & 7;
  if (mode > 5) mode -= 4;
  return {.counter = static_cast<uint8_t>(value >> 6),
          .access = static_cast<Access>((value >> 4) & 3),
          .mode = mode};
}

uint8_t IntervalTimer::In(uint16_t port) {
  if (port != kCounter0Port) return 0xFF;
  AdvanceTo(bus_.now());
  uint16_t count = counter_.latched ? counter_.latch : CurrentCount();
  const bool both = counter_.access == Access::LowThenHigh;
  bool high = counter_.access == Access::HighByte || (both && counter_.readHighNext);
  if (both) counter_.readHighNext = !counter_.readHighNext;
  if (!both || !counter_.readHighNext) counter_.latched = false;  // a latch lasts until it has been read whole
  return static_cast<uint8_t>(high ? count >> 8 : count & 0xFF);
}

void IntervalTimer::Out(uint16_t port, uint8_t value) {
  if (port == kControlPort) {
    const ControlWord word = ControlWord::Of(value);
    if (word.counter != 0) return;  // counters 1 and 2 drive the speaker and the serial clock
    if (word.access == Access::Latch) {
      counter_.latch = CurrentCount();
      counter_.latched = true;
      return;
    }
    AdvanceTo(bus_.now());
    counter_.access = word.access;
    counter_.mode = word.mode;
    counter_.highNext = word.access == Access::HighByte;
    counter_.readHighNext = false;
    counter_.running = false;  // a new control word stops the counter until a count is loaded
    return;
  }
  if (port != kCounter0Port) return;
  switch (counter_.access) {
    case Access::LowByte:
      counter_.pending = value;
      Load();
      break;
    case Access::HighByte:
      counter_.pending = static_cast<uint16_t>(value << 8);
      Load();
      break;
    case Access::Latch:  // never kept: a latch command leaves the access as it was
    case Access::LowThenHigh:
      if (!counter_.highNext) {
        counter_.pending = value;
        counter_.highNext = true;
      } else {
        counter_.pending = static_cast<uint16_t>(counter_.pending | value << 8);
        counter_.highNext = false;
        Load();
      }
      break;
  }
}

}  // namespace kinema::machine
