// The CL-GD54xx accelerator. Placeholder until the accelerator model is written.
#pragma once

#include "machine/machine.h"

namespace kinema::machine {

class Accelerator : public PortDevice {
 public:
  explicit Accelerator(Machine& machine);
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  // The window when `segment` is the one the accelerator decodes, else empty.
  VramWindow Window(uint16_t) { return {}; }
  ScreenImage Screen();
  bool TakeScreenChanged() { return false; }

 private:
  Machine& machine_;
};

}  // namespace kinema::machine
