// The 8259 pair as the player's handlers use it: which request the processor
// takes first, what the end-of-interrupt commands clear, which register the
// even port reads, and the cascade through master IR7 that the sound board's
// handler ends on both controllers.
#include "machine/interrupt_controllers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/bus.h"

namespace kinema::machine {
namespace {

constexpr uint16_t kMasterCommand = 0x00, kMasterMask = 0x02, kSlaveCommand = 0x08, kSlaveMask = 0x0A;
constexpr uint8_t kEoi = 0x20, kReadRequests = 0x0A, kReadInService = 0x0B;

// The pair as the BIOS leaves it under DOS, with the masks given.
struct Pair {
  Bus bus;
  InterruptControllers pic{bus};
  Pair(uint8_t masterMask, uint8_t slaveMask) {
    pic.Reset();
    pic.Out(kMasterMask, masterMask);
    pic.Out(kSlaveMask, slaveMask);
  }
  // The vectors the processor takes, each handler running to its end (the
  // slave's sends its EOI to both) before the next is taken.
  std::vector<int> TakeAll() {
    std::vector<int> vectors;
    while (pic.HasDeliverable() && vectors.size() < 16) {
      const uint8_t vector = pic.Acknowledge();
      vectors.push_back(vector);
      if (vector >= 0x10) pic.Out(kSlaveCommand, kEoi);
      pic.Out(kMasterCommand, kEoi);
    }
    return vectors;
  }
};

// Fully nested priority: master IR0 first, the slave's lines together in the
// place of master IR7; a masked line waits, and master IR7 masked hides the
// whole slave.
TEST(InterruptControllerPair, RequestsAreTakenInPriorityOrderThroughTheMasks) {
  struct Case {
    const char* what;
    uint8_t masterMask, slaveMask;
    std::vector<int> lines;    // raised, pic numbering (8-15: slave IR0-IR7)
    std::vector<int> vectors;  // taken, in order
  };
  const Case cases[] = {
      {"all open", 0x00, 0x00, {12, 3, 9, 0}, {0x08, 0x0B, 0x11, 0x14}},
      {"slave lines by their own priority", 0x00, 0x00, {15, 10, 8}, {0x10, 0x12, 0x17}},
      {"a masked master line", 0x08, 0x00, {3, 1}, {0x09}},
      {"a masked slave line", 0x00, 0x10, {12, 10}, {0x12}},
      {"IR7 masked hides the slave", 0x80, 0x00, {12, 2}, {0x0A}},
      {"the BIOS's masks: the timer and the slave closed", 0x7D, 0xFF, {0, 12, 1}, {0x09}},
  };
  for (const Case& c : cases) {
    Pair pair(c.masterMask, c.slaveMask);
    for (int line : c.lines) pair.pic.Raise(line);
    EXPECT_EQ(pair.TakeAll(), c.vectors) << c.what;
  }
}

// While a line is in service only a higher one gets through; a non-specific
// EOI ends the highest in service, so the lower one resumes and the waiting
// request comes after it.
TEST(InterruptControllerPair, AHigherLinePreemptsAndEachEoiEndsTheHighestInService) {
  Pair pair(0x00, 0x00);
  InterruptControllers& pic = pair.pic;
  pic.Raise(3);
  EXPECT_EQ(pic.Acknowledge(), 0x0B);
  pic.Raise(5);
  EXPECT_FALSE(pic.HasDeliverable()) << "IR5 waits behind IR3";
  pic.Raise(1);
  ASSERT_TRUE(pic.HasDeliverable());
  EXPECT_EQ(pic.Acknowledge(), 0x09);
  EXPECT_EQ(pic.master().isr, 0x0A);
  pic.Out(kMasterCommand, kEoi);
  EXPECT_EQ(pic.master().isr, 0x08) << "IR1 ended, IR3 still in service";
  EXPECT_FALSE(pic.HasDeliverable());
  pic.Out(kMasterCommand, kEoi);
  ASSERT_TRUE(pic.HasDeliverable());
  EXPECT_EQ(pic.Acknowledge(), 0x0D);
}

// OCW2: which in-service bit each end-of-interrupt command clears (the
// rotating forms as the plain ones; other commands clear nothing).
TEST(InterruptControllerPair, EndOfInterruptCommandsClearTheLineTheyName) {
  struct Case {
    uint8_t command;
    uint8_t inServiceAfter;  // IR1 and IR3 in service before
  };
  const Case cases[] = {
      {0x20, 0x08},  // non-specific: the highest, IR1
      {0xA0, 0x08},  // rotate on non-specific
      {0x63, 0x02},  // specific, IR3
      {0x61, 0x08},  // specific, IR1
      {0x65, 0x0A},  // specific, a line not in service
      {0xE3, 0x02},  // rotate on specific, IR3
      {0xC3, 0x0A},  // set priority: no end of interrupt
      {0x40, 0x0A},  // no operation
  };
  for (const Case& c : cases) {
    Pair pair(0x00, 0x00);
    pair.pic.Raise(3);
    pair.pic.Acknowledge();
    pair.pic.Raise(1);
    pair.pic.Acknowledge();
    ASSERT_EQ(pair.pic.master().isr, 0x0A);
    pair.pic.Out(kMasterCommand, c.command);
    EXPECT_EQ(pair.pic.master().isr, c.inServiceAfter) << "OCW2 " << std::hex << int{c.command};
  }
}

// The even port reads the request register until OCW3 asks for the in-service
// one; an OCW3 without its read bit keeps the choice; the odd port is the mask.
TEST(InterruptControllerPair, OcwThreeChoosesTheRegisterTheEvenPortReads) {
  Pair pair(0x00, 0x00);
  InterruptControllers& pic = pair.pic;
  pic.Raise(4);
  pic.Acknowledge();  // IR4 in service
  pic.Raise(6);       // IR6 requested
  EXPECT_EQ(pic.In(kMasterCommand), 0x40);
  pic.Out(kMasterCommand, kReadInService);
  EXPECT_EQ(pic.In(kMasterCommand), 0x10);
  pic.Out(kMasterCommand, 0x08);  // OCW3, no read command
  EXPECT_EQ(pic.In(kMasterCommand), 0x10);
  EXPECT_EQ(pic.In(kSlaveCommand), 0x00) << "each controller keeps its own choice";
  pic.Out(kMasterCommand, kReadRequests);
  EXPECT_EQ(pic.In(kMasterCommand), 0x40);
  pic.Out(kMasterMask, 0x5A);
  EXPECT_EQ(pic.In(kMasterMask), 0x5A);
}

// The sound board's handler (slave IR4): while master IR7 is in service no
// slave request gets through, however high, though a master line above IR7
// does; the handler's EOI to the slave, the slave's in-service register read
// as 0, and its EOI to the master let the next slave request in.
TEST(InterruptControllerPair, TheCascadeStaysInServiceUntilTheMasterIsToldToo) {
  Pair pair(0x00, 0x00);
  InterruptControllers& pic = pair.pic;
  pic.Raise(12);
  EXPECT_EQ(pic.Acknowledge(), 0x14);
  EXPECT_EQ(pic.master().isr, 0x80);
  pic.Raise(10);
  EXPECT_FALSE(pic.HasDeliverable()) << "slave IR2 waits behind the cascade in service";
  pic.Raise(0);
  ASSERT_TRUE(pic.HasDeliverable());
  EXPECT_EQ(pic.Acknowledge(), 0x08) << "the timer's tick comes in the sound handler";
  pic.Out(kMasterCommand, kEoi);
  EXPECT_EQ(pic.master().isr, 0x80);

  pic.Out(kSlaveCommand, kEoi);
  pic.Out(kSlaveCommand, kReadInService);
  EXPECT_EQ(pic.In(kSlaveCommand), 0x00);
  EXPECT_FALSE(pic.HasDeliverable()) << "the master still has IR7 in service";
  pic.Out(kMasterCommand, kEoi);
  ASSERT_TRUE(pic.HasDeliverable());
  EXPECT_EQ(pic.Acknowledge(), 0x12);
}

}  // namespace
}  // namespace kinema::machine
