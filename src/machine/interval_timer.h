// The 8253 interval timer, counter 0 (ports 0x71 data, 0x77 control), whose
// output drives master IR0. Placeholder until the timer model is written.
#pragma once

#include "machine/machine.h"

namespace kinema::machine {

class IntervalTimer : public TimedDevice, public PortDevice {
 public:
  explicit IntervalTimer(Machine& machine);
  uint64_t NextEventTime() const override { return kNever; }
  void AdvanceTo(uint64_t) override {}
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}

 private:
  Machine& machine_;
};

}  // namespace kinema::machine
