// The keyboard BIOS's buffer and a person's presses: the program empties the
// buffer at each read, so a person's presses go in one at a time, each once
// the program has read the one before; the key script keeps its times.
// (A whole run given such presses: tests/runs/person_keys_test.cpp.)
#include "machine/keyboard_bios.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "machine/machine.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

// The DOS program's read: function 0, then the count of keys typed ahead set
// to 0, which drops them.
uint8_t ReadKeyAsTheProgramDoes() {
  const uint8_t scan = static_cast<uint8_t>(CallKeyboardBios(0).ax >> 8);
  WriteBiosByte(0, KeyboardBios::kCountOffset, 0);
  return scan;
}

TEST(KeyboardBios, APersonsPressesGoInOneAtATimeAndNoneIsLost) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  KeyboardBios& keyboard = pc.keyboard();
  for (uint8_t scan : {0x42, 0x44, 0x4A, 0x4C}) keyboard.PressInTurn(scan);  // 7 9 1 3 typed together
  EXPECT_EQ(ReadBiosByte(0, KeyboardBios::kCountOffset), 1) << "one press in the buffer, the others held";
  EXPECT_EQ(keyboard.heldPresses(), 3u);
  std::vector<uint8_t> read;
  while (CallKeyboardBios(1).bh == 1) read.push_back(ReadKeyAsTheProgramDoes());
  EXPECT_EQ(read, (std::vector<uint8_t>{0x42, 0x44, 0x4A, 0x4C}));

  // A held key's repeats are dropped while a press waits; a press is not.
  keyboard.PressInTurn(0x37);
  keyboard.PressInTurn(0x37, true);
  keyboard.PressInTurn(0x37);
  EXPECT_EQ(keyboard.heldPresses(), 1u);
  // Setting the keyboard up drops what was typed before, held presses too.
  (void)CallKeyboardBios(3);
  EXPECT_EQ(keyboard.heldPresses(), 0u);
  EXPECT_EQ(CallKeyboardBios(1).bh, 0);

  // The script's keys go in at their times, as a press does, whatever waits.
  keyboard.PressInTurn(0x1C);
  keyboard.PressInTurn(0x34);
  keyboard.ScheduleKey(pc.now() + 1'000'000, 0x00);
  Idle();
  EXPECT_EQ(ReadBiosByte(0, KeyboardBios::kCountOffset), 2) << "RETURN, then the script's ESC";
}

}  // namespace
}  // namespace kinema::machine
