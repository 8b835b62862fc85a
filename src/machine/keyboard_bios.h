// The PC-98 keyboard BIOS (software interrupt 18h) and its key buffer.
//
// Keys come from the key script (at points of virtual time) or from a front
// end. A person's presses go in one at a time: the next waits, held by the
// keyboard, until the program has read the one before, so that none is lost
// when the program empties the buffer at each read (a held key's repeats are
// dropped while a press waits). The script's keys go in at their times. The count of keys waiting is the byte at 0000:0528, as on the
// real machine: a program that writes 0 there discards what was typed ahead.
//
// When the person at the front end has left (the window was closed), the
// keyboard holds an ESC from then on whenever the machine waits and no other
// key is waiting, so the program quits wherever it waits: at the poster, in
// play, in a pause, in the test mode. Without a front end, a wait for a key
// after the key script has ended is given ESC in the same way, up to
// kEscsAfterScript times; a wait after those is a halt.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "machine/bus.h"

namespace kinema::machine {

class KeyboardBios : public TimedDevice {
 public:
  static constexpr uint16_t kCountOffset = 0x0528;
  static constexpr size_t kBufferSize = 16;
  static constexpr uint8_t kEscScanCode = 0x00;
  // The display test takes its first key whatever it is and only the second
  // decides; every other wait of the program ends it, or its pause, at once.
  static constexpr int kEscsAfterScript = 2;

  // What the keyboard asks of the machine around it.
  struct Links {
    std::function<void()> waitStep;      // let time pass while function 0 waits
    std::function<bool()> mayBringKeys;  // a front end can still bring keys
    std::function<void()> keyCame;       // a waiting program has been given something
  };

  KeyboardBios(Bus& bus, Links links);
  // Power-on: no key typed, none scheduled, the person at the front end present.
  void Reset();

  // A key press at virtual time `time` (script), or now.
  void ScheduleKey(uint64_t time, uint8_t scanCode);
  void Press(uint8_t scanCode);
  // A person's press at the front end: now when no key is waiting, else once
  // the program has read what waits (a repeat of a held key is then dropped).
  void PressInTurn(uint8_t scanCode, bool repeat = false);
  size_t heldPresses() const { return keys_.held.size(); }
  bool HasScheduledKeys() const { return keys_.next < keys_.script.size(); }

  // The person at the front end has gone: an ESC waits now, and again at
  // every wait of the machine (WhileWaiting) that finds no key waiting.
  void PersonLeft();
  bool personLeft() const { return keys_.personLeft; }
  // The machine waits (before the host's wait, and after the idle).
  void WhileWaiting();

  // Function 0: wait for a key and take it; 1: sense; 3: initialise.
  KeyboardBiosResult Call(uint8_t function);
  // The DOS console's view of the same buffer: character codes. The program
  // asks the console whether a key is waiting only in a loop that waits for
  // one, so that question, like a read, is given ESC after the key script.
  uint8_t ReadCharacter();
  bool ConsoleKeyWaiting();
  bool KeyWaiting();

  // Time: the script's next key; the catch-up presses the keys that have come.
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
  // The next held press goes in once no key is waiting.
  void ReleaseHeldPress();
  void WaitForKey();
  bool NothingCanBringAKey() const { return !HasScheduledKeys() && !links_.mayBringKeys(); }
  void GiveEscAfterScript();

  Bus& bus_;
  Links links_;
  struct Keys {
    std::deque<uint8_t> buffer;      // scan codes typed and not yet read
    std::deque<uint8_t> held;        // a person's presses that wait for the program's reads
    std::vector<ScriptKey> script;   // the key script, in order of time
    size_t next = 0;                 // the first key of the script still to come
    int escsAfterScript = 0;         // the ESCs given since the script's end
    bool personLeft = false;
  };
  Keys keys_;
};

}  // namespace kinema::machine
