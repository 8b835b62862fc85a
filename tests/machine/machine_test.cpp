// The emulated machine's core: ports, vectors, interrupt delivery, the trace.
#include <gtest/gtest.h>

#include <vector>

#include "machine/accelerator.h"
#include "machine/interrupt_controllers.h"
#include "machine/interval_timer.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "machine/sound_board.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

int handlerCalls = 0;
void CountingHandler() {
  ++handlerCalls;
  OutPort(0x00, 0x20);
}

TEST(MachineCore, UnansweredPortsReadAllOnesAndAreTraced) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  std::string trace;
  pc.trace().ToString(&trace);
  ScopedMachine attach(pc);
  EXPECT_EQ(InPort(0x1234), 0xFF);
  OutPort(0x1234, 0x5A);
  DisableInterrupts();
  EnableInterrupts();
  WriteBiosByte(0, 0x528, 3);
  EXPECT_EQ(ReadBiosByte(0, 0x528), 3);
  EXPECT_EQ(trace, "in 1234 FF\nout 1234 5A\ncli\nsti\npoke 0000:0528 03\npeek 0000:0528 03\n");
}

TEST(MachineCore, InterruptWaitsForTheFlagAndTheMask) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  std::string trace;
  ScopedMachine attach(pc);
  handlerCalls = 0;
  SetInterruptVector(0x08, CountingHandler);
  pc.trace().ToString(&trace);
  DisableInterrupts();
  pc.pic().Raise(0);  // IR0 is masked at power-on
  OutPort(0x02, 0x7C);
  EXPECT_EQ(handlerCalls, 0);  // flag clear
  EnableInterrupts();
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(trace, "cli\nout 0002 7C\nsti\nirq 08\nout 0000 20\n");
  EXPECT_TRUE(pc.interruptsEnabled());
  EXPECT_EQ(pc.pic().master().isr, 0);
}

TEST(MachineCore, SlaveLinesCascadeThroughMasterIr7) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  pc.pic().Out(0x0A, 0xEF);  // open slave IR4 (vector 0x14)
  pc.pic().Raise(8 + 4);
  ASSERT_TRUE(pc.pic().HasDeliverable());
  EXPECT_EQ(pc.pic().Acknowledge(), 0x14);
  pc.pic().Out(0x08, 0x0B);
  EXPECT_EQ(pc.pic().In(0x08), 0x10);  // slave in-service register
  EXPECT_EQ(pc.pic().master().isr, 0x80);
}

// ICW1 starts an initialisation: ICW2 (the vector base) and ICW3 follow at the
// data port, then ICW4 only when ICW1 bit 0 asked for it; the next data write
// is the mask again.
TEST(MachineCore, InitialisationWordsComeBeforeTheMask) {
  struct Case {
    uint8_t icw1;
    std::vector<uint8_t> words;  // ICW2, ICW3 and any ICW4
  };
  for (const Case& c : {Case{0x11, {0x20, 0x80, 0x1D}}, Case{0x10, {0x20, 0x80}}}) {
    Machine pc(MachineConfig{}, testing::PlainHost());
    InterruptControllers& pic = pc.pic();
    pic.Out(0x00, c.icw1);
    EXPECT_EQ(pic.In(0x02), 0x00) << "ICW1 clears the mask";
    for (uint8_t word : c.words) pic.Out(0x02, word);
    EXPECT_EQ(pic.In(0x02), 0x00) << "the initialisation words are not the mask";
    EXPECT_EQ(pic.master().initStep, InterruptControllers::InitStep::Ready);
    pic.Out(0x02, 0xFE);
    EXPECT_EQ(pic.In(0x02), 0xFE);
    pic.Raise(0);
    EXPECT_EQ(pic.Acknowledge(), 0x20) << "ICW2 set the vector base";
  }
}

// What a run leaves in the devices goes at a reset: each is as at power-on.
TEST(MachineCore, ResetBringsEveryDeviceBackToItsPowerOnState) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  pc.Cli();
  pc.pic().Out(0x02, 0x00);
  pc.pic().Raise(3);
  pc.Out(0x77, 0x34);  // counter 0, mode 2, low then high byte
  pc.Out(0x71, 0x10);
  pc.Out(0x71, 0x00);
  pc.keyboard().Press(0x1C);
  for (int i = 0; i < 4; ++i) pc.Out(0xA46C, 0x11);
  pc.Out(0xA466, 0xA5);
  for (int i = 0; i < 4; ++i) pc.In(0x0CA6);
  pc.Out(0x0CA6, 0xF0);  // the hidden DAC
  pc.Window(Accelerator::kBuiltInSegment).bytes[0] = 0x5A;
  pc.TakeScreenChanged();

  pc.pic().Reset();
  pc.timer().Reset();
  pc.keyboard().Reset();
  pc.soundBoard()->Reset();
  pc.accelerator()->Reset();

  EXPECT_EQ(pc.pic().In(0x02), 0x7D);
  EXPECT_EQ(pc.pic().In(0x0A), 0xFF);
  EXPECT_FALSE(pc.pic().HasDeliverable());
  EXPECT_FALSE(pc.timer().running());
  EXPECT_EQ(pc.timer().divisor(), 65536u);
  EXPECT_FALSE(pc.keyboard().KeyWaiting());
  EXPECT_EQ(pc.BiosByte(KeyboardBios::kCountOffset), 0);
  EXPECT_EQ(pc.soundBoard()->level(), 0u);
  EXPECT_EQ(pc.soundBoard()->attenuation(), 0);
  EXPECT_EQ(pc.soundBoard()->format(), 0x32);
  EXPECT_EQ(pc.accelerator()->hiddenDac(), 0x00);
  EXPECT_EQ(pc.Window(Accelerator::kBuiltInSegment).bytes[0], 0x00);
  EXPECT_EQ(pc.accelerator()->videoMemory().At(0), 0x00);
  EXPECT_FALSE(pc.accelerator()->ownsDisplay());
}

TEST(MachineCore, FastClockJumpsToTheNextScriptedKey) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  pc.keyboard().ScheduleKey(1'500'000'000, 0x1C);
  EXPECT_EQ(CallKeyboardBios(1).bh, 0);
  Idle();
  EXPECT_EQ(pc.now(), 1'500'000'000u);
  KeyboardBiosResult sense = CallKeyboardBios(1);
  EXPECT_EQ(sense.bh, 1);
  EXPECT_EQ(sense.ax, 0x1C0D);
  EXPECT_EQ(CallKeyboardBios(0).ax, 0x1C0D);
}

// A wait for a key once the key script has ended is given ESC: a read, or the
// console's question in the display test's wait loop, but never the play
// loop's sense, which does not wait. Two such waits get ESC, the display
// test's two; a wait after them is a halt.
TEST(MachineCore, AWaitForAKeyAfterTheScriptEndsGetsEscTwiceThenHalts) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  pc.keyboard().ScheduleKey(1'000'000, 0x1C);
  EXPECT_FALSE(ConsoleKeyWaiting()) << "a key is still to come";
  EXPECT_EQ(ConsoleReadKey(), 0x0D);
  EXPECT_EQ(CallKeyboardBios(1).bh, 0);
  EXPECT_EQ(CallKeyboardBios(1).bh, 0);
  EXPECT_EQ(CallKeyboardBios(0).ax >> 8, 0x00);
  EXPECT_TRUE(ConsoleKeyWaiting());
  EXPECT_TRUE(ConsoleKeyWaiting()) << "the same ESC, still waiting";
  EXPECT_EQ(ConsoleReadKey(), 0x1B);
  for (int wait = 0; wait < 2; ++wait) {
    try {
      if (wait == 0) (void)CallKeyboardBios(0);
      else (void)ConsoleKeyWaiting();
      ADD_FAILURE() << "a third wait was given a key";
    } catch (const MachineHalt& halt) {
      EXPECT_EQ(halt.exitCode, 3);
      EXPECT_STREQ(halt.what(), "kinema: the program waits for a key again after the key script ended; stopping");
    }
  }
}

TEST(MachineCore, MachineSpecIsParsedAndBadValuesRefused) {
  MachineConfig config;
  EXPECT_TRUE(ParseMachineSpec("accel=echo,base=6,vram=4,irq=3,clock=8,opna=1,id=0x50,chip=0xA8", config).ok());
  EXPECT_EQ(config.accel, AccelModel::Echo);
  EXPECT_EQ(config.boardBase, 6);
  EXPECT_EQ(config.vramMegabytes, 4);
  EXPECT_EQ(config.boardIrq, 3);
  EXPECT_EQ(config.clockMhz, 8);
  EXPECT_EQ(config.IdPortValue(), 0x50);
  EXPECT_EQ(config.chipId, 0xA8);
  for (const char* bad : {"accel=vga", "base=7", "base=16", "vram=3", "irq=5", "clock=9", "opna=2", "id=256",
                          "sound=26", "speed=1", "accel"}) {
    MachineConfig c;
    Status parsed = ParseMachineSpec(bad, c);
    ASSERT_FALSE(parsed.ok()) << bad;
    EXPECT_EQ(parsed.error().kind(), ErrorKind::Usage) << bad;
  }
}

}  // namespace
}  // namespace kinema::machine

namespace kinema::machine {
namespace {

// A device that keeps time moving but never interrupts.
class Metronome : public TimedDevice {
 public:
  uint64_t NextEventTime() const override { return next; }
  void AdvanceTo(uint64_t now) override {
    while (next <= now) next += 1'000'000;
  }
  uint64_t next = 1'000'000;
};

TEST(MachineCore, WaitsThatNothingCanEndAreStopped) {
  {
    Machine pc(MachineConfig{}, testing::PlainHost());
    ScopedMachine attach(pc);
    EXPECT_THROW(Idle(), MachineHalt);  // nothing scheduled at all
  }
  {
    Machine pc(MachineConfig{}, testing::PlainHost());
    Metronome metronome;
    pc.AddTimedDevice(&metronome);
    ScopedMachine attach(pc);
    DisableInterrupts();
    EXPECT_THROW(for (;;) Idle(), MachineHalt);  // time passes, but nothing can come
    EXPECT_GE(pc.now(), kStuckWaitNs);
  }
  {
    Machine pc(MachineConfig{}, testing::PlainHost());
    ScopedMachine attach(pc);
    EXPECT_THROW(for (;;) InPort(0x0CAF), MachineHalt);  // a status bit that never changes
  }
}

}  // namespace
}  // namespace kinema::machine
