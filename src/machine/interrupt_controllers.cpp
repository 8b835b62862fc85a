/*
 * Models a master and slave interrupt controller pair as two Chip records. Raise latches a request
 * in irr, HasDeliverable weighs it against the masks and the lines in service, and Acknowledge
 * moves it to isr and returns its vector. The isr bit then holds back that line and the
 * lower-priority ones until an end-of-interrupt command clears it. On the port side, a data write
 * sets the mask only once the initialization sequence begun by ICW1 has finished.
 */
#include "machine/interrupt_controllers.h"

namespace kinema::machine {

namespace {
constexpr int kCascadeLine = 7;
// A command-port write is told apart by bits 4-3: ICW1, OCW3 or OCW2.
constexpr uint8_t kIcw1 = 0x10;
constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr uint8_t kOcwKindMask = 0x18, kOcw3 = 0x08;
constexpr uint8_t kOcw3ReadRegister = 0x02;  // with kOcw3ReadIsr: which register the even port reads
constexpr uint8_t kOcw3ReadIsr = 0x01;
// OCW2 bits 7-5: the end-of-interrupt command; bits 2-0 the line of a specific one.
constexpr uint8_t kOcw2CommandMask = 0xE0;
constexpr uint8_t kNonSpecificEoi = 0x20, kRotateOnNonSpecificEoi = 0xA0, kSpecificEoi = 0x60,
                  kRotateOnSpecificEoi = 0xE0;
constexpr uint8_t kIcw2VectorMask = 0xF8;
}

InterruptControllers::InterruptControllers(Bus& bus) {
  for (uint16_t port : {0x00, 0x02, 0x08, 0x0A}) bus.MapPort(port, this);
}

// The keyboard and the cascade open on the master, every slave line masked.
void InterruptControllers::Reset() {
  master_ = {.imr = 0x7D, .vectorBase = 0x08};
  slave_ = {.imr = 0xFF, .vectorBase = 0x10};
}

void InterruptControllers::Raise(int line) {
  // Repeated raises of one line before its acknowledge merge into a single request.
  if (line < 8) master_.irr |= static_cast<uint8_t>(1u << line);
  else slave_.irr |= static_cast<uint8_t>(1u << (line - 8));
}

// The highest-priority request that is unmasked and above everything in
// service, or -1.
int InterruptControllers::Deliverable(const Chip& chip, uint8_t requests) {
  uint8_t open = requests & static_cast<uint8_t>(~chip.imr);
  for (int line = 0; line < 8; ++line) {
    if (chip.isr & (1u << line)) return -1;  // a line of equal or higher priority is in service
    if (open & (1u << line)) return line;
  }
  return -1;
}

uint8_t InterruptControllers::MasterRequests() const {
  uint8_t requests = master_.irr;
  // The slave's request is worked out afresh and not latched in the master, so masking it on the
  // slave withdraws it.
  if (Deliverable(slave_, slave_.irr) >= 0) requests |= 1u << kCascadeLine;
  return requests;
}

bool InterruptControllers::HasDeliverable() const { return Deliverable(master_, MasterRequests()) >= 0; }

uint8_t InterruptControllers::Acknowledge() {
  int line = Deliverable(master_, MasterRequests());
  if (line < 0) return 0;  // callers test HasDeliverable first
  if (line == kCascadeLine && !(master_.irr & (1u << kCascadeLine))) {
    int slaveLine = Deliverable(slave_, slave_.irr);
    master_.isr |= 1u << kCascadeLine;
    slave_.irr &= static_cast<uint8_t>(~(1u << slaveLine));
    slave_.isr |= static_cast<uint8_t>(1u << slaveLine);
    return static_cast<uint8_t>(slave_.vectorBase + slaveLine);
  }
  master_.irr &= static_cast<uint8_t>(~(1u << line));
  master_.isr |= static_cast<uint8_t>(1u << line);
  return static_cast<uint8_t>(master_.vectorBase + line);
}

void InterruptControllers::NonSpecificEoi(Chip& chip) {
  for (int line = 0; line < 8; ++line) {
    if (chip.isr & (1u << line)) {
      // One command clears just the highest-priority line in service, so nested handlers end one
      // at a time.
      chip.isr &= static_cast<uint8_t>(~(1u << line));
      return;
    }
  }
}

void InterruptControllers::EndOfInterrupt(bool slave) { NonSpecificEoi(slave ? slave_ : master_); }

void InterruptControllers::WriteCommand(Chip& chip, uint8_t value) {
  if (value & kIcw1) {
    chip.initStep = InitStep::AwaitIcw2;
    chip.expectIcw4 = value & kIcw1NeedsIcw4;
    chip.imr = 0;
    chip.isr = 0;
    chip.irr = 0;
    chip.readIsr = false;
    return;
  }
  if ((value & kOcwKindMask) == kOcw3) {
    if (value & kOcw3ReadRegister) chip.readIsr = value & kOcw3ReadIsr;
    return;
  }
  switch (value & kOcw2CommandMask) {
    case kNonSpecificEoi:
    case kRotateOnNonSpecificEoi:  // no rotation modelled
      NonSpecificEoi(chip);
      break;
    case kSpecificEoi:
    case kRotateOnSpecificEoi:
      chip.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
      break;
    default:
      break;
  }
}

void InterruptControllers::WriteData(Chip& chip, uint8_t value) {
  switch (chip.initStep) {
    case InitStep::AwaitIcw2:
      // The low three bits are dropped to leave room for the line number: 0x13 becomes base 0x10,
      // covering vectors 0x10 to 0x17.
      chip.vectorBase = value & kIcw2VectorMask;
      chip.initStep = InitStep::AwaitIcw3;
      return;
    case InitStep::AwaitIcw3:
      chip.initStep = chip.expectIcw4 ? InitStep::AwaitIcw4 : InitStep::Ready;
      return;
    case InitStep::AwaitIcw4:
      chip.initStep = InitStep::Ready;
      return;
    case InitStep::Ready:
      chip.imr = value;
      return;
  }
}

uint8_t InterruptControllers::In(uint16_t port) {
  Chip& chip = port < 0x08 ? master_ : slave_;
  if (port & 0x02) return chip.imr;
  return chip.readIsr ? chip.isr : chip.irr;
}

void InterruptControllers::Out(uint16_t port, uint8_t value) {
  Chip& chip = port < 0x08 ? master_ : slave_;
  if (port & 0x02) WriteData(chip, value);
  else WriteCommand(chip, value);
}

}  // namespace kinema::machine
