// The accelerator's register side effects that the player counts on.
#include <gtest/gtest.h>

#include "machine/accelerator.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

// Built-in accelerator ports.
constexpr uint16_t kAttr = 0x0CA0, kAttrRead = 0x0CA1, kDacMask = 0x0CA6, kDacReadIndex = 0x0CA7,
                   kDacWriteIndex = 0x0CA8, kDacData = 0x0CA9, kCrtcIndex = 0x0DA4, kCrtcData = 0x0DA5,
                   kInputStatus = 0x0DAA;

// Four reads of the mask port in a row send the next access there to the hidden DAC. The first two
// rounds stop short of four, one by a write after three reads and one by a status read, so their
// writes must leave the hidden register at 0x00.
TEST(AcceleratorRegisters, TheFifthMaskAccessAfterFourReadsIsTheHiddenDac) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  for (int i = 0; i < 3; ++i) InPort(kDacMask);
  OutPort(kDacMask, 0x0F);  // three reads: still the pixel mask
  EXPECT_EQ(pc.accelerator()->hiddenDac(), 0x00);
  InPort(kDacMask);
  InPort(kInputStatus);  // any other access starts the count again
  for (int i = 0; i < 3; ++i) InPort(kDacMask);
  OutPort(kDacMask, 0x11);
  EXPECT_EQ(pc.accelerator()->hiddenDac(), 0x00);
  // These reads do two jobs: they show that 0x11 went to the pixel mask, and they are the four in
  // a row that let the next write reach the hidden DAC.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(InPort(kDacMask), 0x11);
  OutPort(kDacMask, 0xF0);
  EXPECT_EQ(pc.accelerator()->hiddenDac(), 0xF0);
  EXPECT_EQ(InPort(kDacMask), 0x11);  // the pixel mask again
}

TEST(AcceleratorRegisters, PaletteTakesSixBitsAndReadsBackFromItsReadIndex) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  OutPort(kDacWriteIndex, 0xFF);
  // 0x40 loses bit 6 and is stored as 0x00. After three bytes the write index moves on, wrapping
  // from 255 to 0.
  for (uint8_t v : {0x3F, 0x40, 0x15, 0x01, 0x02, 0x03}) OutPort(kDacData, v);  // entries 255, then 0
  EXPECT_EQ(pc.accelerator()->palette(0xFF), (std::array<uint8_t, 3>{0x3F, 0x00, 0x15}));
  EXPECT_EQ(pc.accelerator()->palette(0x00), (std::array<uint8_t, 3>{0x01, 0x02, 0x03}));
  OutPort(kDacReadIndex, 0xFF);
  EXPECT_EQ(InPort(kDacData), 0x3F);
  EXPECT_EQ(InPort(kDacData), 0x00);
  EXPECT_EQ(InPort(kDacData), 0x15);
  // The fourth read is the first component of entry 0, so the read index wraps as the write index
  // does.
  EXPECT_EQ(InPort(kDacData), 0x01);
}

TEST(AcceleratorRegisters, AttributeFlipFlopAlternatesAndInputStatusResetsIt) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  // Puts the flip-flop in a known state, so that the next write is taken as an index.
  InPort(kInputStatus);
  OutPort(kAttr, 0x10);
  OutPort(kAttr, 0x41);
  EXPECT_EQ(pc.accelerator()->attribute(0x10), 0x41);
  OutPort(kAttr, 0x12);  // index; the flip-flop now expects data
  OutPort(kCrtcIndex, 0x24);
  // CRTC register 0x24 shows the flip-flop in bit 7: set while data is expected, clear while an
  // index is.
  EXPECT_EQ(InPort(kCrtcData) & 0x80, 0x80);
  InPort(kInputStatus);
  EXPECT_EQ(InPort(kCrtcData) & 0x80, 0x00);
  OutPort(kAttr, 0x10);
  EXPECT_EQ(InPort(kAttrRead), 0x41);
  // Taken as data for index 0x10, which shows that reading 0x0CA1 did not turn the flip-flop.
  OutPort(kAttr, 0x00);
  EXPECT_EQ(pc.accelerator()->attribute(0x10), 0x00);
}

TEST(AcceleratorRegisters, ChipIdComesFromTheConfiguration) {
  struct Case {
    AccelModel model;
    // -1 leaves chipId unset, so the model's own id is expected.
    int chip;
    uint8_t expected;
  };
  const Case cases[] = {{AccelModel::BuiltIn, -1, 0xA0}, {AccelModel::BuiltIn, 0xB8, 0xB8},
                        {AccelModel::Echo98, -1, 0x98}, {AccelModel::Echo98, 0x9A, 0x9A}};
  for (const Case& c : cases) {
    MachineConfig config;
    config.accel = c.model;
    if (c.chip >= 0) config.chipId = static_cast<uint8_t>(c.chip);
    Machine pc(config, testing::PlainHost());
    ScopedMachine attach(pc);
    uint16_t index = 0x0DA4, data = 0x0DA5;
    if (c.model == AccelModel::Echo98) {
      OutPort(0x46E8, 0x18);
      OutPort(0x42E0, 0x01);
      OutPort(0x46E8, 0x08);
      index = 0x54E0;
      data = 0x55E0;
    }
    OutPort(index, 0x27);
    EXPECT_EQ(InPort(data), c.expected);
  }
}

TEST(AcceleratorRegisters, ABoardChipIsSilentUntilEnabled) {
  MachineConfig config;
  config.accel = AccelModel::Echo;
  Machine pc(config, testing::PlainHost());
  ScopedMachine attach(pc);
  OutPort(0x54E0, 0x27);
  EXPECT_EQ(InPort(0x55E0), 0xFF);
  OutPort(0x40E1, 0x7A);  // the control latch answers at once
  EXPECT_EQ(InPort(0x40E1), 0x7A);
  OutPort(0x46E8, 0x18);
  OutPort(0x42E0, 0x01);
  OutPort(0x46E8, 0x08);
  // The index is sent again because the first one went out while the chip was silent.
  OutPort(0x54E0, 0x27);
  EXPECT_EQ(InPort(0x55E0), 0xA0);
}

}  // namespace
}  // namespace kinema::machine
