// The emulated PC-9821 behind the platform primitives.
//
// One Machine owns the bus (the I/O port space, the BIOS work area, the
// virtual clock), the interrupt vectors and flag, and the devices on the bus,
// which it wires to each other and to the host. The player never sees it: the
// free functions of src/platform forward to the machine that is attached.
//
// Time: one virtual clock in nanoseconds since power-on. A device that has
// something to do at a future time reports it through NextEventTime(); when
// the player idles, the machine moves the clock to the earliest such time
// (fast clock) or to where the wall clock has got (realtime clock, through the
// host), lets every device catch up to it, and delivers interrupts.
//
// Interrupts: a device raises a line at the 8259 pair. A pending, unmasked line
// is delivered while the interrupt flag is set: after every port access, at sti
// and in Idle(). Delivery traces "irq NN", clears the flag, calls the handler in
// the vector and restores the flag on return, so handlers never nest.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "machine/bus.h"
#include "machine/machine_config.h"
#include "machine/screen_image.h"
#include "machine/trace.h"

namespace kinema::machine {

constexpr uint64_t kIoWaitNs = 600;  // one write to port 0x5F
// A run that idles this long in emulated time with no interrupt delivered and
// no key arriving waits for something that will not come (headless only).
constexpr uint64_t kStuckWaitNs = 60'000'000'000;
// The same port read this many times in a row, always with the same value and
// nothing else in between: a status bit that will never change.
constexpr uint32_t kStuckPollReads = 5'000'000;

class Machine;

// What the host does for the machine: where its console text and sound go,
// how its time passes against the wall clock, what it shows at an idle, and
// whether a person can still bring keys. Each host (headless, the window) is a
// whole implementation of its own.
class Host {
 public:
  virtual ~Host() = default;
  // Console output of the player (Shift-JIS bytes).
  virtual void ConsoleOut(const char* bytes, size_t count) = 0;
  // Wait until the wall clock reaches virtual time `target` (kNever: until
  // some input comes), pumping the host meanwhile; return the virtual time
  // reached, which may be earlier when input arrived. Called with the
  // realtime clock, and with the fast one only while MayBringKeys().
  virtual uint64_t WaitUntil(Machine& machine, uint64_t target) = 0;
  // Called at the end of every idle: PNG capture, window refresh.
  virtual void AfterIdle(Machine& machine) = 0;
  // Bytes that left the sound board's FIFO, in order, with the board's rate in
  // millihertz (sample pairs a second x 1000) and the volume attenuation 0..15.
  // No bytes (count 0): the board was set to a new rate.
  virtual void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) = 0;
  // True when the host can still bring keys (a window); false headless.
  virtual bool MayBringKeys() const = 0;
};

class InterruptControllers;
class KeyboardBios;
class IntervalTimer;
class SoundBoard;
class Accelerator;

class Machine {
 public:
  Machine(const MachineConfig& config, Host& host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Host& host() { return *host_; }
  Trace& trace() { return trace_; }

  // ---- primitives (what the platform primitives forward to) ----
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  void OutString(uint16_t port, const uint8_t* bytes, size_t count);
  void Cli();
  void Sti();
  InterruptHandler GetVector(uint8_t vector);
  void SetVector(uint8_t vector, InterruptHandler handler);
  uint8_t PeekByte(uint16_t segment, uint16_t offset);
  void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
  KeyboardBiosResult KeyboardBiosCall(uint8_t function);
  VramWindow Window(uint16_t segment);
  void Idle();

  // ---- for devices ----
  Bus& bus() { return bus_; }
  uint64_t now() const { return bus_.now(); }
  bool interruptsEnabled() const { return interruptFlag_; }
  void MapPort(uint16_t port, PortDevice* device) { bus_.MapPort(port, device); }
  void AddTimedDevice(TimedDevice* device) { bus_.AddTimedDevice(device); }
  // The BIOS's own view of its work area (untraced).
  uint8_t& BiosByte(uint16_t offset) { return bus_.BiosByte(offset); }
  // Let time pass inside a BIOS service that waits (the keyboard read).
  void WaitStep();
  // Deliver what is pending, if the flag allows it.
  void DeliverInterrupts();
  // Something that a waiting program may have waited for has happened (a key).
  void NoteProgress() { lastProgress_ = bus_.now(); }

  InterruptControllers& pic() { return *pic_; }
  KeyboardBios& keyboard() { return *keyboard_; }
  IntervalTimer& timer() { return *timer_; }
  SoundBoard* soundBoard() { return soundBoard_.get(); }
  Accelerator* accelerator() { return accelerator_.get(); }

  // ---- for the host ----
  // The visible screen: 640 x 400 black while no accelerator owns the display.
  ScreenImage Screen();
  // The same into `image`, whose memory is used again (a window refresh a frame).
  void Screen(ScreenImage& image);
  // True when the screen may have changed since the last call.
  bool TakeScreenChanged();
  // Move the clock to `t` (realtime host, tests) and let the devices catch up.
  void AdvanceClockTo(uint64_t t);
  uint64_t NextEventTime() const { return bus_.NextEventTime(); }

  std::string programPath = "KINEMA.EXE";
  // Emulated time after which the run is stopped (fuzzing bounds its runs).
  uint64_t timeLimit = kNever;
  std::string settingsPath;  // KINEMA_INI, or empty
  // A file the host hands the program under another name: the program opens
  // `handedFile` where it opens `handedName` (both empty: none).
  std::string handedName;
  std::string handedFile;

 private:
  void PowerOn();
  void DefaultInterrupt(uint8_t vector);
  template <size_t N>
  friend void DefaultVectorHandler();

  MachineConfig config_;
  Bus bus_;
  Host* host_;  // never null
  Trace trace_;
  bool interruptFlag_ = true;
  bool delivering_ = false;
  uint64_t lastProgress_ = 0;
  uint16_t lastPollPort_ = 0;
  uint8_t lastPollValue_ = 0;
  uint32_t samePollReads_ = 0;
  std::array<InterruptHandler, 256> vectors_{};
  std::vector<uint8_t> plainMemory_ = std::vector<uint8_t>(65536, 0);

  std::unique_ptr<InterruptControllers> pic_;
  std::unique_ptr<KeyboardBios> keyboard_;
  std::unique_ptr<IntervalTimer> timer_;
  std::unique_ptr<SoundBoard> soundBoard_;
  std::unique_ptr<Accelerator> accelerator_;
};

// The machine that the platform primitives reach; null while none is attached.
Machine* CurrentMachine();
void AttachMachine(Machine* machine);

// Attaches a machine for the lifetime of the object (tests, the host's main).
class ScopedMachine {
 public:
  explicit ScopedMachine(Machine& machine) : previous_(CurrentMachine()) { AttachMachine(&machine); }
  ~ScopedMachine() { AttachMachine(previous_); }
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  Machine* previous_;
};

}  // namespace kinema::machine
