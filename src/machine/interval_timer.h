// The 8253 interval timer, counter 0 (ports 0x71 data, 0x77 control), whose
// output is an interrupt line (master IR0 on the PC-98).
//
// The counter's input clock is the one the machine is built with: 1.9968 MHz
// on the 8 MHz family (the BIOS sets bit 7 of 0000:0501), 2.4576 MHz on the
// others.
// Counter 0 is idle at power-on (the BIOS leaves it unprogrammed for DOS
// programs); once a count is loaded in mode 2 or 3 it raises IR0 once a period
// for good, and in the other modes once, at the end of the count.
#pragma once

#include <cstdint>

#include "machine/bus.h"

namespace kinema::machine {

class IntervalTimer : public TimedDevice, public PortDevice {
 public:
  static constexpr uint16_t kCounter0Port = 0x71;
  static constexpr uint16_t kControlPort = 0x77;
  static constexpr uint32_t kClock8MhzFamilyHz = 1'996'800;
  static constexpr uint32_t kClockOtherFamilyHz = 2'457'600;

  IntervalTimer(Bus& bus, uint32_t inputHz, IrqLine output);
  // Power-on: unprogrammed and idle.
  void Reset() { counter_ = {}; }

  // Time: the next end of period, and the catch-up that raises the line.
  uint64_t NextEventTime() const override;
  void AdvanceTo(uint64_t now) override;
  // Ports: the count (read or loaded), the control word.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // The loaded count (0 stands for 65,536), its input clock, and whether the
  // counter runs.
  uint32_t divisor() const { return counter_.divisor; }
  uint32_t inputHz() const { return inputHz_; }
  bool running() const { return counter_.running; }
  // Time of the k-th end of period after the count was loaded.
  uint64_t PeriodEnd(uint64_t k) const;

 private:
  // Bits 5-4 of a control word: which bytes of the count the data port carries.
  enum class Access : uint8_t { Latch, LowByte, HighByte, LowThenHigh };
  // A control word for counter 0, field by field.
  struct ControlWord {
    uint8_t counter;  // bits 7-6
    Access access;
    uint8_t mode;     // bits 3-1: 0 to 5, as 6 and 7 are 2 and 3
    static ControlWord Of(uint8_t value);
  };
  // Counter 0's state.
  struct Counter {
    uint8_t mode = 3;
    Access access = Access::LowThenHigh;
    bool highNext = false;      // the next data byte is the high byte
    bool readHighNext = false;
    uint16_t pending = 0;       // the count being written
    uint32_t divisor = 65536;
    bool running = false;
    uint64_t base = 0;          // when the count was loaded
    uint64_t periods = 0;       // ends of period already signalled
    bool latched = false;
    uint16_t latch = 0;
  };

  void Load();
  uint16_t CurrentCount() const;

  Bus& bus_;
  IrqLine output_;
  uint32_t inputHz_;
  Counter counter_;
};

}  // namespace kinema::machine
