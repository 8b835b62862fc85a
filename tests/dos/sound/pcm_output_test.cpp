// The 86 board's PCM output: set-up, the FIFO interrupt handler, shutdown,
// and the board's FIFO on the virtual clock.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "dos/options/options.h"
#include "host/headless_host.h"
#include "machine/interrupt_controllers.h"
#include "machine/machine.h"
#include "machine/sound_board.h"
#include "dos/movie/movie_header.h"
#include "platform/platform.h"
#include "dos/sound/audio_frames.h"
#include "dos/sound/pcm_output.h"
#include "support/run.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

// ---- expected traces, as the board and the controllers must see them ----

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The buffer holds 63 characters and longer text is cut, so a format must expand to less than
// that; the longest used here, the getvec and setvec pair, needs 20.
std::string Line(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
std::string Out(uint16_t port, uint8_t value) { return Line("out %04X %02X\n", port, value); }
std::string In(uint16_t port, uint8_t value) { return Line("in %04X %02X\n", port, value); }
// A read-modify-write shows up as two trace lines, so a register's untouched bits are checked
// through the value read as well as the value written.
std::string Rmw(uint16_t port, uint8_t before, uint8_t after) { return In(port, before) + Out(port, after); }
std::string Waits() { return Out(0x5F, 0) + Out(0x5F, 0) + Out(0x5F, 0) + Out(0x5F, 0); }
// The OPNA reads busy once after a data write.
std::string OpnaWrite(uint16_t opna, uint8_t reg, uint8_t value) {
  // The register number goes to the base port and the data to base + 2, so bank 1 uses 0x288 and
  // 0x28A. The two status reads are a polling loop: 0x80 has the busy bit set, 0x00 ends the wait.
  return Out(opna, reg) + Waits() + Out(static_cast<uint16_t>(opna + 2), value) + In(opna, 0x80) + In(opna, 0x00);
}
// One zero byte for each place in the 32,768-byte FIFO, so a flush fills an empty FIFO exactly.
std::string Flush() {
  std::string text;
  for (int i = 0; i < 32768; ++i) text += "out A46C 00\n";
  return text;
}

// What one interrupt jumper setting implies for set-up, handler and shutdown. IRQ 0-7 belong to
// the master controller, with vector 8 + irq and mask port 0x02; IRQ 8-15 to the slave, with
// vector 0x10 + irq - 8 and mask port 0x0A. The mask bit is 1 << (irq & 7): IRQ 13 gives vector
// 0x15 and bit 0x20.
struct Jumper {
  uint8_t irq;
  uint8_t code;  // bits 7-6 of OPNA register 0x0E
  uint8_t vector;
  uint16_t maskPort;
  uint8_t maskBit;
  uint8_t mask;  // the controller's mask as the BIOS leaves it
};
// Order matters: tests pick rows by index, and row 3 must stay IRQ 12, the default of Board(). Row
// 0 is the one on the master controller.
const Jumper kJumpers[] = {
    {3, 0, 0x0B, 0x02, 0x08, 0x7D},
    {13, 1, 0x15, 0x0A, 0x20, 0xFF},
    {10, 2, 0x12, 0x0A, 0x04, 0xFF},
    {12, 3, 0x14, 0x0A, 0x10, 0xFF},
};

// Builds the full trace of SetUpSound. The rate argument is the code in the low three bits of
// 0xA468; volume is the whole byte for 0xA466, 0xA0 plus the attenuation.
std::string ExpectedSetUp(const Jumper& j, uint8_t bank, uint8_t rate, uint8_t volume) {
  const uint16_t opna = static_cast<uint16_t>(0x188 + 0x100 * bank);
  const uint8_t id = bank ? 0x50 : 0x40;
  // The BIOS masks already have the board's bit set, so masking writes the same value again: 0x7D
  // | 0x08 is 0x7D. Unmasking at the end gives 0x75.
  const uint8_t maskOn = static_cast<uint8_t>(j.mask | j.maskBit);
  // The order carries meaning. The line is masked before the vector changes. Bit 0x08 of 0xA468
  // goes on and off to empty the FIFO after the first flush, and the second flush refills it. Port
  // 0xA46A takes the format 0x32 while bit 0x20 of 0xA468 is clear, but the threshold while it is
  // set, hence the bit is raised around the 0x7E write. The line is opened again before sti, with
  // the FIFO still stopped.
  return Out(opna, 0x0E) + Waits() + In(static_cast<uint16_t>(opna + 2), static_cast<uint8_t>(j.code << 6 | 0x3F)) +
         Rmw(0xA460, id, id | 1) +  //
         "cli\n" + Rmw(j.maskPort, j.mask, maskOn) + OpnaWrite(opna, 0x27, 0x30) +
         Line("getvec %02X\nsetvec %02X\n", j.vector, j.vector) + "sti\n" +  //
         Rmw(0xA468, 0x00, 0x00) + Flush() +                                  //
         Rmw(0xA468, 0x00, 0x00) + Rmw(0xA468, 0x00, 0x00) + Rmw(0xA468, 0x00, 0x10) + Rmw(0xA468, 0x00, 0x08) +
         Rmw(0xA468, 0x08, 0x00) + Out(0xA466, volume) + Rmw(0xA468, 0x00, rate) + Out(0xA46A, 0x32) +
         Out(0xA466, volume) +  //
         "cli\n" + Rmw(0xA468, rate, rate | 0x20) + Out(0xA46A, 0x7E) + Rmw(0xA468, rate | 0x20, rate) +
         Rmw(j.maskPort, maskOn, j.mask & ~j.maskBit) + "sti\n" + Flush();
}

// "" when the traces agree, else the first line where they part.
std::string Difference(const std::string& actual, const std::string& expected) {
  // Both texts are equal up to i, so one start offset serves for both.
  size_t line = 1, start = 0;
  for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      // Where the last line has no newline, find gives npos and substr stops at the end of the
      // text.
      auto lineAt = [&](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
      return "line " + std::to_string(line) + ": got '" + lineAt(actual) + "', want '" + lineAt(expected) + "'";
    }
    if (actual[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  if (actual.size() == expected.size()) return "";
  return "lengths differ from line " + std::to_string(line);
}

// ---- a host that keeps what the machine gives it ----

class CaptureHost : public testing::TestHost {
 public:
  void ConsoleOut(const char* bytes, size_t count) override { console.append(bytes, count); }
  // Bytes from successive calls are joined into one stream, while rate and attenuation keep just
  // the latest call's values.
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override {
    sound.insert(sound.end(), bytes, bytes + count);
    lastRate = rateMilliHz;
    lastAttenuation = attenuation;
  }
  std::string console;
  std::vector<uint8_t> sound;
  uint32_t lastRate = 0;
  // Starts outside the 0-15 range of attenuations, so a later 0 proves that PlaySound was called.
  uint8_t lastAttenuation = 0xFF;
};

MachineConfig Board(uint8_t irq = 12, uint8_t bank = 0) {
  MachineConfig config;
  config.boardIrq = irq;
  config.opnaBank = bank;
  return config;
}

// The player's state is global and outlives each Machine. A count left from an earlier case would
// end the next wait at once, and a leftover length would make the handler send bytes. With 0 bytes
// per interrupt it sends none.
void ResetPlayerState() {
  pcmOutput.fifoInterruptCount = 0;
  frameSound.bytesPerInterrupt = 0;
  frameSound.fifoSource = soundBuffers.pcmStagingBuffer;
  playerOptions.volume = 15;
}

// What the playback loop does at the start of play with sound.
void StartFifo() { OutPort(kFifoControlPort, static_cast<uint8_t>(InPort(kFifoControlPort) | 0xA0)); }

void WaitForFifoInterrupt() {
  while (pcmOutput.fifoInterruptCount == 0) Idle();
  // Clearing the count makes the next call wait for a later interrupt.
  pcmOutput.fifoInterruptCount = 0;
}

// ceil(pairs / rate) in ns.
uint64_t PairsNs(uint64_t pairs, uint32_t rateMilliHz) {
  // Rates are in thousandths of a hertz, hence 10^12 and not 10^9. The 128-bit product avoids
  // overflow above some 18 million pairs, and adding rate - 1 rounds up: 4128 pairs at 44,100 Hz
  // take 93,605,442.2 ns, given as 93,605,443.
  return static_cast<uint64_t>((static_cast<unsigned __int128>(pairs) * 1'000'000'000'000ull + rateMilliHz - 1) /
                               rateMilliHz);
}

// Answers reads with one fixed value and ignores writes, standing in for different hardware at the
// identification port.
class NoBoardAt : public PortDevice {
 public:
  explicit NoBoardAt(uint8_t value) : value_(value) {}
  uint8_t In(uint16_t) override { return value_; }
  void Out(uint16_t, uint8_t) override {}

 private:
  uint8_t value_;
};

TEST(PcmOutput, DetectionByTheIdentificationPort) {
  for (uint8_t bank : {0, 1}) {
    Machine pc(Board(12, bank), testing::PlainHost());
    ScopedMachine attach(pc);
    // A value no bank has, so the check below fails if detection leaves the field untouched.
    pcmOutput.opnaBank = 7;
    EXPECT_EQ(DetectSoundBoard(), 1);
    EXPECT_EQ(pcmOutput.opnaBank, bank);
  }
  MachineConfig none;
  none.soundBoard = false;
  Machine absent(none, testing::PlainHost());
  ScopedMachine attach(absent);
  EXPECT_EQ(DetectSoundBoard(), 255);  // reads 0xFF
  // 0x05 has neither 0x40 nor 0x50 in its upper half, the values the board shows for banks 0 and
  // 1.
  NoBoardAt other(0x05);
  absent.MapPort(kBoardIdPort, &other);
  EXPECT_EQ(DetectSoundBoard(), 255);
}

TEST(PcmOutput, SetUpForEachJumperAndBank) {
  for (uint8_t bank : {0, 1}) {
    for (const Jumper& j : kJumpers) {
      SCOPED_TRACE(::testing::Message() << "IRQ " << int(j.irq) << " bank " << int(bank));
      ResetPlayerState();
      Machine pc(Board(j.irq, bank), testing::PlainHost());
      ScopedMachine attach(pc);
      // Detection comes first because it stores the OPNA bank that set-up then uses.
      ASSERT_EQ(DetectSoundBoard(), 1);
      // Fetched before tracing starts, since reading a vector adds a getvec line to the trace.
      InterruptHandler before = GetInterruptVector(j.vector);
      std::string trace;
      pc.trace().ToString(&trace);
      SetUpSound(1, kAdpcm);
      pc.trace().ToString(nullptr);
      EXPECT_EQ(Difference(trace, ExpectedSetUp(j, bank, 3, 0xA0)), "");
      EXPECT_EQ(pcmOutput.boardVector, j.vector);
      EXPECT_EQ(pcmOutput.boardMaskPort, j.maskPort);
      EXPECT_EQ(pcmOutput.boardMaskBit, j.maskBit);
      EXPECT_EQ(pcmOutput.savedBoardVector, before);
      EXPECT_EQ(GetInterruptVector(j.vector), &FifoInterruptHandler);
      const SoundBoard& board = *pc.soundBoard();
      EXPECT_EQ(board.level(), 32768u);  // stopped and full of silence
      EXPECT_EQ(board.bytesLost(), 0u);  // the reset pulse emptied what the first flush wrote
      // The threshold is (value + 1) * 128 bytes: 0x7E gives 127 * 128 = 16,256.
      EXPECT_EQ(board.thresholdBytes(), 16256u);
      EXPECT_EQ(board.format(), 0x32);
      EXPECT_EQ(board.opnaRegister(0x27), 0x30);
      // Set-up leaves the FIFO filled but not running, so no event is due until StartFifo.
      EXPECT_EQ(pc.NextEventTime(), kNever);
      ShutDownSound();
    }
  }
}

// An unsupported format prints a message but set-up still completes, with rate code 0, and its
// port trace has the same form as for the others.
TEST(PcmOutput, RateCodeAndVolumeByFormat) {
  struct Case {
    uint32_t format;
    uint8_t rate;
    int16_t volume;
    uint8_t volumeValue;
    bool message;
  };
  // The volume byte is 0xA0 + 15 - volume: 15 gives 0xA0, 7 gives 0xA8, and 0 gives 0xAF, the
  // strongest attenuation.
  for (Case c : {Case{4, 3, 15, 0xA0, false}, Case{512, 1, 15, 0xA0, false}, Case{513, 0, 0, 0xAF, false},
                 Case{0, 0, 7, 0xA8, true}}) {
    SCOPED_TRACE(c.format);
    ResetPlayerState();
    playerOptions.volume = c.volume;
    CaptureHost host;
    Machine pc(Board(), host);
    ScopedMachine attach(pc);
    DetectSoundBoard();
    std::string trace;
    pc.trace().ToString(&trace);
    SetUpSound(1, c.format);
    pc.trace().ToString(nullptr);
    EXPECT_EQ(Difference(trace, ExpectedSetUp(kJumpers[3], 0, c.rate, c.volumeValue)), "");
    // "このPCM形式には対応していません.\n"
    EXPECT_EQ(host.console, c.message ? "\x82\xB1\x82\xCCPCM\x8C\x60\x8E\xAE\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5"
                                        "\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.\n"
                                      : "");
    EXPECT_EQ(pc.soundBoard()->attenuation(), 15 - c.volume);
    ShutDownSound();
  }
  // Any board kind but 1 does nothing.
  Machine pc(Board(), testing::PlainHost());
  ScopedMachine attach(pc);
  std::string trace;
  pc.trace().ToString(&trace);
  // Neither call may touch a port, and the refused set-up must leave shutdown nothing to undo.
  SetUpSound(2, kAdpcm);
  ShutDownSound();
  EXPECT_EQ(trace, "");
}

TEST(PcmOutput, HandlerSendsAFrameAndEndsTheInterruptSlaveFirst) {
  uint8_t frame[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  for (const Jumper& j : kJumpers) {
    SCOPED_TRACE(int(j.irq));
    ResetPlayerState();
    Machine pc(Board(j.irq), testing::PlainHost());
    ScopedMachine attach(pc);
    DetectSoundBoard();
    SetUpSound(1, kPcm44100);
    StartFifo();
    frameSound.fifoSource = frame;
    // 0x10008 keeps 8 in its low half, which is the length of the frame above.
    frameSound.bytesPerInterrupt = 0x10008;  // the handler uses the low 16 bits
    std::string trace;
    pc.trace().ToString(&trace);
    while (pcmOutput.fifoInterruptCount == 0) Idle();
    pc.trace().ToString(nullptr);
    const uint8_t maskOn = static_cast<uint8_t>(j.mask | j.maskBit);
    const uint8_t open = static_cast<uint8_t>(j.mask & ~j.maskBit);
    std::string sent;
    for (uint8_t byte : frame) sent += Out(0xA46C, byte);
    // The slave gets its end-of-interrupt first, then 0x0B selects its in-service register for
    // reading. The 0 read back means nothing else is in service there, so the master is ended too.
    // IRQ 3 takes the same path.
    const std::string endOfInterrupt = Out(0x08, 0x20) + Out(0x08, 0x0B) + In(0x08, 0x00) + Out(0x00, 0x20);
    // The handler masks its own line for the whole run. Reading 0xB0 shows run, interrupt enable
    // and the request flag 0x10; writing 0xA0 after the data clears the flag. The line opens again
    // last, after cli.
    EXPECT_EQ(trace, "idle\n" + Line("irq %02X\n", j.vector) + Rmw(j.maskPort, open, maskOn) + In(0xA468, 0xB0) +
                         sent + Out(0xA468, 0xA0) + endOfInterrupt + "cli\n" + Rmw(j.maskPort, maskOn, open));
    EXPECT_EQ(pcmOutput.fifoInterruptCount, 1);
    EXPECT_FALSE(pc.soundBoard()->flag());
    EXPECT_EQ(pc.pic().master().isr, 0);
    EXPECT_EQ(pc.pic().slave().isr, 0);
    // The request came as the level fell to the threshold, and the handler then added its 8 bytes.
    EXPECT_EQ(pc.soundBoard()->level(), 16256u + 8u);

    // An interrupt on the line without the board's flag counts and sends nothing.
    trace.clear();
    pc.trace().ToString(&trace);
    // Raised at the controller, so the board's flag stays clear and 0xA468 reads 0xA0. The handler
    // skips both the data and the write to 0xA468, yet still ends the interrupt and reopens the
    // line.
    pc.pic().Raise(SoundBoard::LineOfIrq(j.irq));
    pc.DeliverInterrupts();
    EXPECT_EQ(trace, Line("irq %02X\n", j.vector) + Rmw(j.maskPort, open, maskOn) + In(0xA468, 0xA0) +
                         endOfInterrupt + "cli\n" + Rmw(j.maskPort, maskOn, open));
    EXPECT_EQ(pcmOutput.fifoInterruptCount, 1);
    pc.trace().ToString(nullptr);
    ShutDownSound();
  }
}

TEST(PcmOutput, ShutDownGivesTheLineAndVectorBackOnlyAfterSetUp) {
  {
    Machine pc(Board(), testing::PlainHost());
    ScopedMachine attach(pc);
    std::string trace;
    pc.trace().ToString(&trace);
    ShutDownSound();  // sound was never set up
    EXPECT_EQ(trace, "");
  }
  // One line on the master and one on the slave, both with the OPNA in bank 1.
  for (const Jumper& j : {kJumpers[0], kJumpers[3]}) {
    ResetPlayerState();
    Machine pc(Board(j.irq, 1), testing::PlainHost());
    ScopedMachine attach(pc);
    DetectSoundBoard();
    InterruptHandler before = GetInterruptVector(j.vector);
    SetUpSound(1, kAdpcm);
    StartFifo();
    std::string trace;
    pc.trace().ToString(&trace);
    ShutDownSound();
    const uint8_t maskOn = static_cast<uint8_t>(j.mask | j.maskBit);
    const uint8_t open = static_cast<uint8_t>(j.mask & ~j.maskBit);
    // The FIFO and the OPNA timers are stopped before the old vector returns, so neither can raise
    // a request for a handler that does not expect it. All of it runs between cli and sti, and
    // clearing bit 0 of 0xA460 comes last.
    EXPECT_EQ(trace, "cli\n" + Rmw(j.maskPort, open, maskOn) + Out(0xA468, 0x00) + Rmw(j.maskPort, maskOn, open) +
                         OpnaWrite(0x288, 0x27, 0x30) + Line("setvec %02X\n", j.vector) + Rmw(0xA460, 0x51, 0x50) +
                         "sti\n");
    EXPECT_EQ(GetInterruptVector(j.vector), before);
    EXPECT_EQ(pc.NextEventTime(), kNever);  // the FIFO is stopped
    trace.clear();
    ShutDownSound();  // once is enough
    EXPECT_EQ(trace, "");
    pc.trace().ToString(nullptr);
  }
}

TEST(PcmOutput, FirstInterruptAfter16512BytesAtEveryRate) {
  // The full FIFO falls from 32,768 to 16,256 bytes, which is 16,512 bytes or 4128 pairs of 4
  // bytes. At code 3, 16,537.5 Hz, that takes 249,614,513 ns.
  const uint64_t expectedNs[8] = {93'605'443,  124'807'257, 187'210'885, 249'614'513,
                                  374'421'769, 499'229'025, 748'843'538, 998'458'050};
  for (uint8_t code = 0; code < 8; ++code) {
    SCOPED_TRACE(int(code));
    ResetPlayerState();
    CaptureHost host;
    Machine pc(Board(), host);
    ScopedMachine attach(pc);
    DetectSoundBoard();
    SetUpSound(1, kPcm44100);
    // Replaces the rate code alone, before the FIFO runs, so the whole drain happens at one rate.
    OutPort(kFifoControlPort, static_cast<uint8_t>((InPort(kFifoControlPort) & 0xF8) | code));
    StartFifo();
    const uint64_t start = pc.now();
    WaitForFifoInterrupt();
    EXPECT_EQ(pc.now() - start, expectedNs[code]);
    // All that has played is the silence from set-up, and exactly up to the threshold.
    EXPECT_EQ(host.sound, std::vector<uint8_t>(16512, 0));
    EXPECT_EQ(host.lastRate, SoundBoard::RateMilliHz(code));
    ShutDownSound();
  }
}

TEST(PcmOutput, EachInterruptAddingOneFrameGivesTheFilmsRate) {
  struct Case {
    uint32_t format;
    uint32_t bytes;  // one frame's sound as the handler sends it
    uint32_t rateMilliHz;
    double fps;
  };
  // The rate in pairs divided by the pairs in a frame gives the frames per second: 8820 / 4 = 2205
  // pairs, and 33,075 / 2205 = 15. ADPCM decodes 520 bytes to 4404, so 1101 pairs and about 15.02.
  for (Case c : {Case{kAdpcm, static_cast<uint32_t>(DecodedAdpcmLength(520)), 16'537'500, 16537.5 / 1101},
                 Case{kPcm33075, 8820, 33'075'000, 15.0}, Case{kPcm44100, 11760, 44'100'000, 15.0}}) {
    SCOPED_TRACE(c.format);
    ResetPlayerState();
    Machine pc(Board(), testing::PlainHost());
    ScopedMachine attach(pc);
    DetectSoundBoard();
    SetUpSound(1, c.format);
    frameSound.bytesPerInterrupt = c.bytes;
    StartFifo();
    const uint64_t start = pc.now();
    std::vector<uint64_t> times;
    for (int frame = 0; frame < 31; ++frame) {
      WaitForFifoInterrupt();
      times.push_back(pc.now());
    }
    for (size_t j = 0; j < times.size(); ++j) {
      // The first request needs 4128 pairs, each later one a frame more: at 44,100 Hz the third is
      // due after 4128 + 2 * 2940 = 10,008. Times are taken from the start, so rounding must not
      // add up from frame to frame.
      ASSERT_EQ(times[j] - start, PairsNs(4128 + j * c.bytes / 4, c.rateMilliHz)) << j;
    }
    // 31 interrupts enclose 30 frame intervals.
    EXPECT_NEAR(30e9 / static_cast<double>(times[30] - times[0]), c.fps, 1e-6);
    EXPECT_EQ(pc.soundBoard()->bytesLost(), 0u);
    ShutDownSound();
  }
}

TEST(PcmOutput, EmptyFifoPlaysNothingButTheBoardKeepsAsking) {
  ResetPlayerState();
  CaptureHost host;
  Machine pc(Board(), host);
  ScopedMachine attach(pc);
  DetectSoundBoard();
  SetUpSound(1, kPcm44100);
  StartFifo();  // a film without sound: the handler sends nothing
  std::vector<uint64_t> times;
  for (int i = 0; i < 6; ++i) {
    WaitForFifoInterrupt();
    times.push_back(pc.now());
  }
  // The FIFO runs dry after 8192 pairs, before the second interrupt at 8256, yet requests keep the
  // spacing of 4128 pairs, which is the FIFO size less the threshold.
  for (size_t j = 1; j < times.size(); ++j) EXPECT_EQ(times[j] - times[0], PairsNs(4128 * j, 44'100'000)) << j;
  EXPECT_EQ(pc.soundBoard()->level(), 0u);
  EXPECT_EQ(host.sound.size(), 32768u);  // the silence, and nothing after it

  // Bytes written to the empty FIFO leave from then on.
  const uint64_t now = pc.now();
  // Eight bytes make two sample pairs, so they leave in two steps of 4 bytes, one pair period
  // apart.
  for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8}) OutPort(kFifoDataPort, b);
  pc.AdvanceClockTo(now + PairsNs(1, 44'100'000));
  EXPECT_EQ(host.sound.size(), 32772u);
  pc.AdvanceClockTo(now + PairsNs(2, 44'100'000));
  EXPECT_EQ(std::vector<uint8_t>(host.sound.end() - 8, host.sound.end()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  // A pause stops the drain and the requests.
  OutPort(kFifoControlPort, static_cast<uint8_t>(InPort(kFifoControlPort) & 0x7F));
  EXPECT_EQ(pc.NextEventTime(), kNever);
  ShutDownSound();
}

// The board's own ports, with no handler: bytes taken in at one instant leave
// the schedule alone, and a threshold written at that same instant brings a
// starving FIFO's request due at once.
TEST(PcmOutput, ARequestBroughtDueAtTheInstantOfTheWriteIsRaisedThen) {
  Machine pc(Board(), testing::PlainHost());
  ScopedMachine attach(pc);
  // With no set-up done there is no handler, and the board still has its initial threshold of
  // 16,384.
  DisableInterrupts();  // the request shows on the flag alone
  OutPort(kFifoControlPort, kFifoRun | kFifoInterruptOn);  // 44,100 Hz; empty, so starving from now
  const uint64_t firstRequest = PairsNs(4096, 44'100'000);  // 32,768 bytes less the threshold of 16,384
  // Stops 1 ns short, so the request is still pending and the flag must read clear.
  pc.AdvanceClockTo(firstRequest - 1);
  for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8}) OutPort(kFifoDataPort, b);
  EXPECT_EQ(InPort(kFifoControlPort) & 0x10, 0);
  EXPECT_EQ(pc.NextEventTime(), firstRequest);
  // Interrupt enable is on, so this byte sets the threshold: (0xFF + 1) * 128 = 32,768.
  OutPort(kFifoSetupPort, 0xFF);  // threshold 32,768: a request every sample pair, the first long past
  EXPECT_EQ(InPort(kFifoControlPort) & 0x10, 0x10);
  // The flag rose without the clock moving: the port write itself must re-check the schedule.
  EXPECT_EQ(pc.now(), firstRequest - 1);
}

TEST(PcmOutput, FullFifoLosesBytesResetEmptiesItVolumeSetsTheAttenuation) {
  ResetPlayerState();
  Machine pc(Board(), testing::PlainHost());
  ScopedMachine attach(pc);
  DetectSoundBoard();
  SetUpSound(1, kAdpcm);
  // Set-up left the FIFO full, so the whole second flush is lost and the level stays put.
  FlushPcmFifo();
  EXPECT_EQ(pc.soundBoard()->level(), 32768u);
  EXPECT_EQ(pc.soundBoard()->bytesLost(), 32768u);
  // The upper bits 0xA0 select the input whose attenuation is checked, and the low four bits give
  // the attenuation, here 5.
  OutPort(kVolumePort, 0xA5);
  EXPECT_EQ(pc.soundBoard()->attenuation(), 5);
  OutPort(kVolumePort, 0x53);  // another mixer input
  EXPECT_EQ(pc.soundBoard()->attenuation(), 5);
  OutPort(kFifoControlPort, 0x08);
  OutPort(kFifoControlPort, 0x00);
  EXPECT_EQ(pc.soundBoard()->level(), 0u);
  ShutDownSound();
}

TEST(PcmOutput, OpnaTimersStopAtRegister27) {
  Machine pc(Board(12, 1), testing::PlainHost());
  ScopedMachine attach(pc);
  DetectSoundBoard();
  // The count is 0xFF * 4 + 0 = 1020, and the timer overflows at 1024. That is 72 us, well inside
  // the millisecond allowed below.
  WriteOpnaRegister(0x24, 0xFF);  // timer A: 4 steps of 18 us
  WriteOpnaRegister(0x25, 0x00);
  WriteOpnaRegister(0x27, 0x05);  // load and enable timer A
  EXPECT_TRUE(pc.soundBoard()->opnaTimerRunning(0));
  pc.AdvanceClockTo(pc.now() + 1'000'000);
  EXPECT_EQ(InPort(0x288) & 0x01, 0x01);
  // The request stays pending because set-up never ran and the line is still masked. Bit 0x10 on
  // the slave is IRQ 12.
  EXPECT_EQ(pc.pic().slave().irr & 0x10, 0x10);  // on the board's line
  // 0x30 clears the load and enable bits and resets both timer flags, so the status reads 0
  // afterwards.
  WriteOpnaRegister(0x27, 0x30);
  EXPECT_FALSE(pc.soundBoard()->opnaTimerRunning(0));
  EXPECT_EQ(InPort(0x288) & 0x03, 0x00);
  EXPECT_EQ(pc.NextEventTime(), kNever);
}

// The film's bytes leave the FIFO in order, after the silence of the set-up.
std::vector<uint8_t> ExpectedStream(const std::vector<uint8_t>& frame, int frames, size_t played) {
  // Cutting to the played length drops what was still waiting in the FIFO. The caller must have
  // sent at least that much, or resize would pad with zeros.
  std::vector<uint8_t> stream(32768, 0);
  for (int i = 0; i < frames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  stream.resize(played);
  return stream;
}

TEST(PcmOutput, WhatLeavesTheFifoIsWhatTheHandlerSent) {
  std::vector<uint8_t> frame(4404);
  // The i >> 8 term makes each 256-byte block differ from the one before, so a stream shifted by a
  // whole block is caught too.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  // The same run is done for two hosts, so the captured bytes can serve as the reference for the
  // WAV file.
  auto run = [&](Host& host) {
    ResetPlayerState();
    Machine pc(Board(), host);
    ScopedMachine attach(pc);
    DetectSoundBoard();
    SetUpSound(1, kAdpcm);
    // ResetPlayerState pointed fifoSource at this buffer, so the handler sends this frame again at
    // each interrupt.
    std::copy(frame.begin(), frame.end(), soundBuffers.pcmStagingBuffer);
    frameSound.bytesPerInterrupt = static_cast<uint32_t>(frame.size());
    StartFifo();
    for (int i = 0; i < 8; ++i) WaitForFifoInterrupt();
    // A frame lasts about 67 ms, so 20 ms more ends the run between two interrupts, with eight
    // frames sent.
    pc.AdvanceClockTo(pc.now() + 20'000'000);
    ShutDownSound();
    return pc.soundBoard()->bytesPlayed();
  };

  CaptureHost capture;
  const uint64_t played = run(capture);
  EXPECT_GT(played, 32768u);
  EXPECT_TRUE(capture.sound == ExpectedStream(frame, 8, played));
  EXPECT_EQ(capture.lastRate, 16'537'500u);
  EXPECT_EQ(capture.lastAttenuation, 0);

  testing::TempDir dir;
  host::HostSettings settings;
  settings.audio = host::AudioOutput::Wav;
  settings.wavPath = dir / "sound.wav";
  host::HeadlessHost headless(settings);
  EXPECT_EQ(run(headless), played);
  // The file is finished before it is opened for reading.
  ASSERT_TRUE(headless.Finish().ok());
  SF_INFO info{};
  SNDFILE* file = sf_open(settings.wavPath.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.channels, 2);
  // The WAV header holds a whole number of hertz, so 16,537.5 is stored as 16,538.
  EXPECT_EQ(info.samplerate, 16538);
  // Two bytes make one sample. The 16 spare places let a file that is too long show up as a larger
  // count.
  std::vector<int16_t> samples(played / 2 + 16);
  sf_count_t got = sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  ASSERT_EQ(static_cast<uint64_t>(got), played / 2);
  for (size_t i = 0; i < played / 2; ++i) {
    // The FIFO takes the high byte first: 0x12, 0x34 is the sample 0x1234.
    const int16_t expected = static_cast<int16_t>(capture.sound[2 * i] << 8 | capture.sound[2 * i + 1]);
    ASSERT_EQ(samples[i], expected) << i;
  }
}

}  // namespace
}  // namespace kinema::machine
