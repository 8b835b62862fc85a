// The 1 ms tick: counter 0 of the 8253 through master IR0, vector 8.
#include "dos/system/tick_timer.h"

#include "dos/system/interrupt_ports.h"
#include "platform/platform.h"

namespace kinema {

TickState tickTimer;

namespace {
constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kIr0 = 0x01;
constexpr uint16_t kTimerControlPort = 0x77;
constexpr uint16_t kCounter0Port = 0x71;
constexpr uint8_t kCounter0Mode3 = 0x36;  // counter 0, low then high byte, square wave, binary
constexpr uint16_t kClockFamilyOffset = 0x0501;
constexpr uint32_t kCountsPer5MsOn8MhzFamily = 9984;   // 1.9968 MHz
constexpr uint32_t kCountsPer5MsOnOtherFamily = 12288;  // 2.4576 MHz

void TickHandler() {
  ++tickTimer.tickCount;
  DisableInterrupts();
  OutPort(kMasterCommandPort, kEndOfInterrupt);
}
}  // namespace

void StartTickTimer(uint16_t periodMs) {
  uint32_t countsPer5Ms =
      (ReadBiosByte(0, kClockFamilyOffset) & 0x80) ? kCountsPer5MsOn8MhzFamily : kCountsPer5MsOnOtherFamily;
  uint32_t divisor = (static_cast<uint32_t>(periodMs) * countsPer5Ms) / 5;
  // Beyond 16 bits the counter cannot count; its longest period (a count of
  // 0 stands for 65,536) is the nearest it can give.
  if (divisor > 0xFFFF) divisor = 0;
  DisableInterrupts();
  OutPort(kMasterMaskPort, static_cast<uint8_t>(InPort(kMasterMaskPort) | kIr0));
  tickTimer.savedTimerVector = GetInterruptVector(kTimerVector);
  SetInterruptVector(kTimerVector, TickHandler);
  OutPort(kTimerControlPort, kCounter0Mode3);
  OutPort(kCounter0Port, static_cast<uint8_t>(divisor & 0xFF));
  OutPort(kCounter0Port, static_cast<uint8_t>(divisor >> 8));
  OutPort(kMasterMaskPort, static_cast<uint8_t>(InPort(kMasterMaskPort) & ~kIr0));
  EnableInterrupts();
}

void StopTickTimer() {
  DisableInterrupts();
  OutPort(kMasterMaskPort, static_cast<uint8_t>(InPort(kMasterMaskPort) | kIr0));
  SetInterruptVector(kTimerVector, tickTimer.savedTimerVector);
  EnableInterrupts();
}

}  // namespace kinema
