/*
 * Queues scan codes for interrupt 18h and keeps the BIOS count byte equal to the queue's length
 * after each change made here. Script keys, held presses and supplied ESCs all enter through
 * Press; Call takes them out from the front. The running program can write the count byte too, so
 * the queue is cut to it before keys are added or tested.
 */
#include "machine/keyboard_bios.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kinema::machine {

KeyboardBios::KeyboardBios(Bus& bus, Links links) : bus_(bus), links_(std::move(links)) { bus_.AddTimedDevice(this); }

void KeyboardBios::Reset() {
  keys_ = {};
  bus_.BiosByte(kCountOffset) = 0;
}

uint8_t KeyboardBios::CharacterOf(uint8_t scanCode) {
  switch (scanCode) {
    case 0x00: return 0x1B;  // ESC
    case 0x1C: return 0x0D;  // RETURN
    case 0x34: return 0x20;  // SPACE
    case 0x4E: return '0';
    case 0x4A: return '1';
    case 0x4B: return '2';
    case 0x4C: return '3';
    case 0x46: return '4';
    case 0x47: return '5';
    case 0x48: return '6';
    case 0x42: return '7';
    case 0x43: return '8';
    case 0x44: return '9';
    case 0x4F: return ',';
    case 0x50: return '.';
    default: return 0x00;  // cursor and function keys give no character
  }
}

// The BIOS count byte is the truth: a program that lowered it dropped keys.
void KeyboardBios::SyncWithCount() {
  // Keys drop from the back, so the oldest survive: with three waiting and a count of 1, the first
  // typed remains. A count above the queue's length adds nothing.
  size_t count = bus_.BiosByte(kCountOffset);
  while (keys_.buffer.size() > count) keys_.buffer.pop_back();
}

void KeyboardBios::PressInTurn(uint8_t scanCode, bool repeat) {
  SyncWithCount();
  if (keys_.buffer.empty() && keys_.held.empty()) return Press(scanCode);
  // Reached only while something waits, so a repeat still counts as a press when both queues are
  // empty.
  if (repeat || keys_.held.size() >= kBufferSize) return;  // a repeat, or more than a buffer's worth waits
  keys_.held.push_back(scanCode);
}

void KeyboardBios::ReleaseHeldPress() {
  SyncWithCount();
  if (!keys_.buffer.empty() || keys_.held.empty()) return;
  const uint8_t next = keys_.held.front();
  keys_.held.pop_front();
  Press(next);
}

void KeyboardBios::Press(uint8_t scanCode) {
  SyncWithCount();
  if (keys_.buffer.size() >= kBufferSize) return;  // the buffer is full: the key is lost
  keys_.buffer.push_back(scanCode);
  bus_.BiosByte(kCountOffset) = static_cast<uint8_t>(keys_.buffer.size());
  links_.keyCame();
}

void KeyboardBios::ScheduleKey(uint64_t time, uint8_t scanCode) {
  keys_.script.push_back({time, scanCode});
  // Sorting starts at the first key still to come, so `next` stays valid; keys with equal times
  // keep the order they were scheduled in.
  std::stable_sort(keys_.script.begin() + static_cast<long>(keys_.next), keys_.script.end(),
                   [](const ScriptKey& a, const ScriptKey& b) { return a.time < b.time; });
}

uint64_t KeyboardBios::NextEventTime() const { return HasScheduledKeys() ? keys_.script[keys_.next].time : kNever; }

// `next` moves on before Press runs, so a key lost to a full buffer is not tried again.
void KeyboardBios::AdvanceTo(uint64_t now) {
  while (HasScheduledKeys() && keys_.script[keys_.next].time <= now) Press(keys_.script[keys_.next++].scanCode);
}

void KeyboardBios::GiveEscAfterScript() {
  // Two waits get an ESC; the third throws, with exit code 3.
  if (keys_.escsAfterScript == kEscsAfterScript) {
    throw MachineHalt("kinema: the program waits for a key again after the key script ended; stopping", 3);
  }
  ++keys_.escsAfterScript;
  std::fprintf(stderr, "kinema: the key script has ended and the program waits for a key: giving it ESC\n");
  Press(kEscScanCode);
}

void KeyboardBios::WaitForKey() {
  for (;;) {
    ReleaseHeldPress();
    if (!keys_.buffer.empty()) return;
    // Tested only with the buffer empty, so the ESC always finds room and function 0 has a key to
    // take.
    if (NothingCanBringAKey()) {
      GiveEscAfterScript();
      return;
    }
    links_.waitStep();
  }
}

void KeyboardBios::PersonLeft() {
  keys_.personLeft = true;
  keys_.held.clear();
  WhileWaiting();
}

void KeyboardBios::WhileWaiting() {
  // Looks at the count byte, not the queue: after a program zeroes it, Press discards the stale
  // keys and ESC goes in alone.
  if (keys_.personLeft && bus_.BiosByte(kCountOffset) == 0) Press(kEscScanCode);
}

bool KeyboardBios::KeyWaiting() {
  ReleaseHeldPress();
  return !keys_.buffer.empty();
}

KeyboardBiosResult KeyboardBios::Call(uint8_t function) {
  KeyboardBiosResult result;
  switch (function) {
    case 0: {
      WaitForKey();
      uint8_t scan = keys_.buffer.front();
      keys_.buffer.pop_front();
      bus_.BiosByte(kCountOffset) = static_cast<uint8_t>(keys_.buffer.size());
      // Scan code high, character low: RETURN gives 0x1C0D.
      result.ax = static_cast<uint16_t>(scan << 8 | CharacterOf(scan));
      break;
    }
    case 1:
      // The key stays queued, so a following function 0 returns the same one.
      if (KeyWaiting()) {
        result.bh = 1;
        result.ax = static_cast<uint16_t>(keys_.buffer.front() << 8 | CharacterOf(keys_.buffer.front()));
      }
      break;
    case 3:
      keys_.buffer.clear();
      keys_.held.clear();  // typed before the keyboard was set up, as the buffer's keys
      bus_.BiosByte(kCountOffset) = 0;
      break;
    default:
      break;
  }
  return result;
}

uint8_t KeyboardBios::ReadCharacter() { return static_cast<uint8_t>(Call(0).ax & 0xFF); }

bool KeyboardBios::ConsoleKeyWaiting() {
  if (!KeyWaiting() && NothingCanBringAKey()) GiveEscAfterScript();
  // Asked again because an ESC may just have gone in.
  return KeyWaiting();
}

}  // namespace kinema::machine
