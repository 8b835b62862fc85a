// The PC-9801-86 sound board. Placeholder until the board model is written.
#pragma once

#include "machine/machine.h"

namespace kinema::machine {

class SoundBoard : public TimedDevice, public PortDevice {
 public:
  explicit SoundBoard(Machine& machine);
  uint64_t NextEventTime() const override { return kNever; }
  void AdvanceTo(uint64_t) override {}
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}

 private:
  Machine& machine_;
};

}  // namespace kinema::machine
