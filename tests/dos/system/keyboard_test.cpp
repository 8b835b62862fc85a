// The keyboard BIOS calls as the player makes them: sense, read, reset, and
// the ESC that every wait finds once the person has left.
#include <gtest/gtest.h>

#include <string>

#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "dos/system/keyboard.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

TEST(Keyboard, SenseLeavesTheKeyAndReadDropsWhatWasTypedAhead) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  std::string trace;
  pc.trace().ToString(&trace);
  EXPECT_EQ(KeyWaiting(), 255);
  EXPECT_EQ(pc.BiosByte(KeyboardBios::kCountOffset), 0);
  pc.keyboard().Press(0x00);  // ESC
  pc.keyboard().Press(0x1C);  // typed ahead
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0x00);
  EXPECT_EQ(KeyWaiting(), 255);
  pc.keyboard().Press(0x3A);
  ResetKeyboard();
  EXPECT_EQ(KeyWaiting(), 255);
  pc.keyboard().Press(0x43);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0x43);
  EXPECT_EQ(trace,
            "int18 01 00\n"
            "int18 01 01\nint18 01 01\n"
            "int18 00 001B\npoke 0000:0528 00\n"
            "int18 01 00\n"
            "int18 03 00\nint18 01 00\n"
            "int18 01 01\nint18 00 4338\npoke 0000:0528 00\n");
}

// Once the person has left (the window closed), an ESC is there at once and
// again whenever the machine waits with nothing else waiting; between waits
// the buffer is as the program left it.
TEST(Keyboard, AfterThePersonLeftEveryWaitFindsEsc) {
  class LeftHost : public testing::TestHost {
   public:
    uint64_t WaitUntil(Machine& machine, uint64_t target) override { return target == kNever ? machine.now() : target; }
    bool MayBringKeys() const override { return true; }
  } host;
  Machine pc(MachineConfig{}, host);
  ScopedMachine attach(pc);
  std::string trace;
  pc.trace().ToString(&trace);
  EXPECT_EQ(KeyWaiting(), 255);
  pc.keyboard().PersonLeft();
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0x00);
  EXPECT_EQ(KeyWaiting(), 255);
  EXPECT_EQ(ReadKey(), 0x00);  // the read waits, and the wait brings ESC
  ResetKeyboard();
  EXPECT_EQ(KeyWaiting(), 255);
  Idle();
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(trace,
            "int18 01 00\n"
            "int18 01 01\nint18 00 001B\npoke 0000:0528 00\n"
            "int18 01 00\nint18 00 001B\npoke 0000:0528 00\n"
            "int18 03 00\nint18 01 00\n"
            "idle\nint18 01 01\n");
}

}  // namespace
}  // namespace kinema::machine
