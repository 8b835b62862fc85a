// What the devices of the emulated PC-9821 plug into: the I/O port space, the
// virtual clock, the BIOS work area and the list of devices that have work to
// do at points of virtual time.
//
// A device is built on the bus with the jumpers and settings it needs, as
// values, and wired to the few others it talks to (an interrupt line to the
// 8259 pair, the sound board's output to the host); it never sees the machine
// that holds it nor the machine's configuration. Only the machine moves the clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kinema::machine {

constexpr uint64_t kNever = UINT64_MAX;

// A device that answers a set of I/O ports.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  // Bytes written one after the other to `port` at one instant.
  virtual void OutString(uint16_t port, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Out(port, bytes[i]);
  }
};

// A device with work to do at points of virtual time.
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  // Earliest future time at which the device changes by itself, or kNever.
  virtual uint64_t NextEventTime() const = 0;
  // Bring the device's state up to `now` (never earlier than the last call).
  virtual void AdvanceTo(uint64_t now) = 0;
};

// A device's interrupt request line, which the machine connects to an input of
// the 8259 pair; a line left unconnected goes nowhere. Requests are edges.
class IrqLine {
 public:
  IrqLine() = default;
  explicit IrqLine(std::function<void()> raise) : raise_(std::move(raise)) {}
  void Raise() const {
    if (raise_) raise_();
  }

 private:
  std::function<void()> raise_;
};

// The machine ends the run: a wait that nothing can ever end, or the user
// closed the front end. The host catches it, says why and ends the program.
class MachineHalt : public std::runtime_error {
 public:
  MachineHalt(const std::string& why, int exitCode) : std::runtime_error(why), exitCode(exitCode) {}
  int exitCode;
};

class Bus {
 public:
  Bus() = default;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  uint64_t now() const { return now_; }

  void MapPort(uint16_t port, PortDevice* device) { ports_[port] = device; }
  // The device that answers `port`, or null (an open port reads 0xFF).
  PortDevice* DeviceAt(uint16_t port) const { return ports_[port]; }

  void AddTimedDevice(TimedDevice* device) { timed_.push_back(device); }
  // Earliest event of any device, or kNever.
  uint64_t NextEventTime() const;
  // The clock moves to `t` (never back) and every device catches up with it.
  void AdvanceTo(uint64_t t);

  // The BIOS's own view of its work area, segment 0 (untraced).
  uint8_t& BiosByte(uint16_t offset) { return segment0_[offset]; }

 private:
  uint64_t now_ = 0;
  std::array<PortDevice*, 65536> ports_{};
  std::vector<TimedDevice*> timed_;
  std::vector<uint8_t> segment0_ = std::vector<uint8_t>(65536, 0);
};

}  // namespace kinema::machine
