// The 8259 interrupt controller pair of the PC-98: master at ports 0x00/0x02
// (vectors 0x08-0x0F), slave at 0x08/0x0A (vectors 0x10-0x17), the slave
// cascaded on master IR7. Edge-triggered requests, fully nested priority
// (IR0 highest), non-specific and specific end of interrupt, and OCW3 reads of
// the request (0x0A) or in-service (0x0B) register at the even port.
#pragma once

#include <cstdint>

#include "machine/bus.h"

namespace kinema::machine {

class InterruptControllers : public PortDevice {
 public:
  explicit InterruptControllers(Bus& bus);
  // As the BIOS leaves them under DOS.
  void Reset();

  // A device's request on line 0-7 (master) or 8-15 (slave IR0-IR7).
  void Raise(int line);
  // Input `line` as a device's request line, for the machine to hand out.
  IrqLine Input(int line) {
    return IrqLine([this, line] { Raise(line); });
  }
  // A request is pending that the masks and the in-service bits let through.
  bool HasDeliverable() const;
  // The processor takes the interrupt: in-service set, request cleared.
  uint8_t Acknowledge();
  // What the BIOS's own handlers send: non-specific EOI to one controller.
  void EndOfInterrupt(bool slave);

  // Ports: the request or in-service register and the mask; ICWs and OCWs.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // Where a chip is in its initialisation: ICW1 starts it at the command
  // port, the words after it come to the data port in this order.
  enum class InitStep : uint8_t {
    Ready,      // initialised: a data write is OCW1, the mask
    AwaitIcw2,  // the vector base
    AwaitIcw3,  // the cascade wiring
    AwaitIcw4,  // the mode word, when ICW1 asked for one
  };

  struct Chip {
    uint8_t irr = 0;          // requests
    uint8_t isr = 0;          // in service
    uint8_t imr = 0xFF;       // masks
    bool readIsr = false;     // OCW3 chose the in-service register
    InitStep initStep = InitStep::Ready;
    bool expectIcw4 = false;
    uint8_t vectorBase = 0;
  };
  const Chip& master() const { return master_; }
  const Chip& slave() const { return slave_; }

 private:
  static int Deliverable(const Chip& chip, uint8_t requests);
  static void NonSpecificEoi(Chip& chip);
  void WriteCommand(Chip& chip, uint8_t value);
  void WriteData(Chip& chip, uint8_t value);
  uint8_t MasterRequests() const;

  Chip master_;
  Chip slave_;
};

}  // namespace kinema::machine
