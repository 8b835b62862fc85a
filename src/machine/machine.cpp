#include "machine/machine.h"

#include <cstdio>
#include <utility>

#include "machine/accelerator.h"
#include "machine/interrupt_controllers.h"
#include "machine/interval_timer.h"
#include "machine/keyboard_bios.h"
#include "machine/sound_board.h"

namespace kinema::machine {

namespace {
Machine* attached = nullptr;
constexpr int kTimerLine = 0;  // the interval timer's output is wired to master IR0
// The BIOS work-area byte of the system clock family: bit 7 set on the 8 MHz one.
constexpr uint16_t kClockFamilyOffset = 0x0501;
}  // namespace

Machine* CurrentMachine() { return attached; }
void AttachMachine(Machine* machine) { attached = machine; }

// What the BIOS leaves in a vector that nobody has set: end the interrupt at
// the controllers that serve it and return.
template <size_t N>
void DefaultVectorHandler() {
  if (attached != nullptr) attached->DefaultInterrupt(static_cast<uint8_t>(N));
}

namespace {
template <size_t... I>
constexpr std::array<InterruptHandler, sizeof...(I)> MakeDefaultVectors(std::index_sequence<I...>) {
  return {&DefaultVectorHandler<I>...};
}
}  // namespace

void Machine::DefaultInterrupt(uint8_t vector) {
  if (vector >= 0x10 && vector < 0x18) {
    pic_->EndOfInterrupt(true);
    pic_->EndOfInterrupt(false);
  } else if (vector >= 0x08 && vector < 0x10) {
    pic_->EndOfInterrupt(false);
  }
}

Machine::Machine(const MachineConfig& config, Host& host) : config_(config), host_(&host) {
  vectors_ = MakeDefaultVectors(std::make_index_sequence<256>());
  const bool family8Mhz = config.clockMhz == 8;
  bus_.BiosByte(kClockFamilyOffset) = family8Mhz ? 0x80 : 0x00;
  // The devices, each with what the configuration sets on it, and the lines
  // between them and to the machine and the host.
  pic_ = std::make_unique<InterruptControllers>(bus_);
  keyboard_ = std::make_unique<KeyboardBios>(bus_, KeyboardBios::Links{
                                                       .waitStep = [this] { WaitStep(); },
                                                       .mayBringKeys = [this] { return host_->MayBringKeys(); },
                                                       .keyCame = [this] { NoteProgress(); },
                                                   });
  timer_ = std::make_unique<IntervalTimer>(
      bus_, family8Mhz ? IntervalTimer::kClock8MhzFamilyHz : IntervalTimer::kClockOtherFamilyHz,
      pic_->Input(kTimerLine));
  if (config.soundBoard) {
    soundBoard_ = std::make_unique<SoundBoard>(
        bus_, SoundBoard::Jumpers{.irq = config.boardIrq, .opnaBank = config.opnaBank},
        pic_->Input(SoundBoard::LineOfIrq(config.boardIrq)),
        [this](const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
          host_->PlaySound(bytes, count, rateMilliHz, attenuation);
        });
  }
  accelerator_ = std::make_unique<Accelerator>(bus_, Accelerator::Setup{
                                                         .model = config.accel,
                                                         .boardBase = config.boardBase,
                                                         .chipId = config.chipId,
                                                         .vramMegabytes = config.vramMegabytes,
                                                         .idPortValue = config.IdPortValue(),
                                                     });
  PowerOn();
}

// Every device to the state it has when the machine is switched on.
void Machine::PowerOn() {
  pic_->Reset();
  keyboard_->Reset();
  timer_->Reset();
  if (soundBoard_) soundBoard_->Reset();
  accelerator_->Reset();
}

Machine::~Machine() {
  if (attached == this) attached = nullptr;
  trace_.Flush();
}

uint8_t Machine::In(uint16_t port) {
  PortDevice* device = bus_.DeviceAt(port);
  uint8_t value = device != nullptr ? device->In(port) : 0xFF;
  trace_.In(port, value);
  if (port == lastPollPort_ && value == lastPollValue_) {
    if (++samePollReads_ >= kStuckPollReads) {
      char why[160];
      std::snprintf(why, sizeof why,
                    "kinema: the program keeps reading port %04X, which always answers %02X; stopping", port, value);
      throw MachineHalt(why, 3);
    }
  } else {
    lastPollPort_ = port;
    lastPollValue_ = value;
    samePollReads_ = 0;
  }
  DeliverInterrupts();
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  trace_.Out(port, value);
  samePollReads_ = 0;
  if (port == kIoWaitPort) {
    bus_.AdvanceTo(bus_.now() + kIoWaitNs);
  } else if (PortDevice* device = bus_.DeviceAt(port); device != nullptr) {
    device->Out(port, value);
  }
  DeliverInterrupts();
}

// The same as one Out a byte. While nothing is traced and no interrupt can
// come between two of the writes (interrupts off, or inside a handler), the
// device takes them in one call.
void Machine::OutString(uint16_t port, const uint8_t* bytes, size_t count) {
  if (trace_.enabled() || port == kIoWaitPort || (interruptFlag_ && !delivering_)) {
    for (size_t i = 0; i < count; ++i) Out(port, bytes[i]);
    return;
  }
  samePollReads_ = 0;
  if (PortDevice* device = bus_.DeviceAt(port); device != nullptr) device->OutString(port, bytes, count);
  DeliverInterrupts();
}

void Machine::Cli() {
  trace_.Cli();
  interruptFlag_ = false;
}

void Machine::Sti() {
  trace_.Sti();
  interruptFlag_ = true;
  DeliverInterrupts();
}

InterruptHandler Machine::GetVector(uint8_t vector) {
  trace_.GetVec(vector);
  return vectors_[vector];
}

void Machine::SetVector(uint8_t vector, InterruptHandler handler) {
  trace_.SetVec(vector);
  vectors_[vector] = handler;
}

uint8_t Machine::PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value = segment == 0 ? bus_.BiosByte(offset) : 0;
  trace_.Peek(segment, offset, value);
  return value;
}

void Machine::PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  trace_.Poke(segment, offset, value);
  if (segment == 0) bus_.BiosByte(offset) = value;
}

KeyboardBiosResult Machine::KeyboardBiosCall(uint8_t function) {
  KeyboardBiosResult result = keyboard_->Call(function);
  trace_.Int18(function, result.ax, result.bh);
  return result;
}

VramWindow Machine::Window(uint16_t segment) {
  VramWindow window = accelerator_->Window(segment);
  if (window.bytes != nullptr) return window;
  return {plainMemory_.data(), static_cast<uint32_t>(plainMemory_.size())};
}

void Machine::AdvanceClockTo(uint64_t t) { bus_.AdvanceTo(t); }

void Machine::DeliverInterrupts() {
  if (delivering_) return;
  delivering_ = true;
  while (interruptFlag_ && pic_->HasDeliverable()) {
    uint8_t vector = pic_->Acknowledge();
    trace_.Irq(vector);
    interruptFlag_ = false;
    lastProgress_ = bus_.now();
    vectors_[vector]();
    interruptFlag_ = true;  // iret
  }
  delivering_ = false;
}

// Time passes: to the next event (fast clock) or as far as the wall clock has
// gone (realtime clock).
void Machine::WaitStep() {
  uint64_t next = NextEventTime();
  if (config().clock == ClockMode::Fast) {
    if (next == kNever) {
      // Only a person at the front end can end this wait: it takes their time.
      if (!host_->MayBringKeys()) {
        throw MachineHalt("kinema: the program waits for something that can never come (no event is scheduled); stopping", 3);
      }
      keyboard_->WhileWaiting();
      next = host_->WaitUntil(*this, kNever);
    }
    AdvanceClockTo(next);
  } else {
    keyboard_->WhileWaiting();
    AdvanceClockTo(host_->WaitUntil(*this, next));
  }
  if (now() > timeLimit) throw MachineHalt("kinema: the run has reached its time limit", 3);
  DeliverInterrupts();
  host_->AfterIdle(*this);
  keyboard_->WhileWaiting();
}

void Machine::Idle() {
  trace_.Idle();
  samePollReads_ = 0;
  WaitStep();
  if (now() - lastProgress_ > kStuckWaitNs && !host_->MayBringKeys()) {
    throw MachineHalt(interruptFlag_ ? "kinema: the program has waited a minute of emulated time for an interrupt or a key "
                                       "that does not come; stopping"
                                     : "kinema: the program waits with interrupts disabled, so nothing can end the wait; "
                                       "stopping",
                      3);
  }
}

ScreenImage Machine::Screen() { return accelerator_->Screen(); }

void Machine::Screen(ScreenImage& image) { accelerator_->Screen(image); }

bool Machine::TakeScreenChanged() { return accelerator_->TakeScreenChanged(); }

}  // namespace kinema::machine
