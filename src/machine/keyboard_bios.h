// The PC-98 keyboard BIOS (software interrupt 18h) and its key buffer.
//
// Keys come from the key script (at points of virtual time) or from a front
// end (at once). The count of keys waiting is the byte at 0000:0528, as on the
// real machine: a program that writes 0 there discards what was typed ahead.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "machine/machine.h"

namespace kinema::machine {

class KeyboardBios : public TimedDevice {
 public:
  static constexpr uint16_t kCountOffset = 0x0528;
  static constexpr size_t kBufferSize = 16;
  static constexpr uint8_t kEscScanCode = 0x00;

  explicit KeyboardBios(Machine& machine);

  // A key press at virtual time `time` (script), or now (front end).
  void ScheduleKey(uint64_t time, uint8_t scanCode);
  void Press(uint8_t scanCode);
  bool HasScheduledKeys() const { return next_ < script_.size(); }

  // Function 0: wait for a key and take it; 1: sense; 3: initialise.
  KeyboardBiosResult Call(uint8_t function);
  // The DOS console's view of the same buffer: character codes.
  uint8_t ReadCharacter();
  bool KeyWaiting();

  uint64_t NextEventTime() const override;
  void AdvanceTo(uint64_t now) override;

  // The character code that the keyboard gives with a scan code.
  static uint8_t CharacterOf(uint8_t scanCode);

 private:
  struct ScriptKey {
    uint64_t time;
    uint8_t scanCode;
  };
  void SyncWithCount();
  void WaitForKey();

  Machine& machine_;
  std::deque<uint8_t> buffer_;
  std::vector<ScriptKey> script_;
  size_t next_ = 0;
  bool escGiven_ = false;
};

}  // namespace kinema::machine
