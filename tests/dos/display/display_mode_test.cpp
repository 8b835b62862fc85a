// Detection, mode set-up and restore as port accesses, for every accelerator
// kind and base offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dos/options/options.h"
#include "dos/display/display_mode.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "machine/accelerator.h"
#include "machine/machine.h"
#include "support/port_script.h"
#include "support/test_host.h"

namespace kinema {
namespace {

using machine::AccelModel;
using machine::Machine;
using machine::MachineConfig;
using testing::PortScript;

// Base 8 is left out because the high port rule puts each VGA port 0x100 apart: the DAC mask would
// land on 0x40E0 + 6 * 0x100 + 8 = 0x46E8, which is the board set-up port itself.
constexpr uint16_t kHighBases[] = {0, 2, 4, 6, 10, 12, 14};
// The low port rule keeps the VGA ports next to each other, so base 8 clashes with nothing and is
// probed as well.
constexpr uint16_t kLowBases[] = {0, 2, 4, 6, 8, 10, 12, 14};

// The display state and the options are globals that outlive a test. Each test that detects starts
// from zero here, so a kind or port left by an earlier machine cannot satisfy or break its
// expectations.
void ResetDisplayState() {
  display.portMap = PortMap{};
  display.linesPerBand = 0;
  display.boardControlValue = 0;
  playerOptions.displayMode = 0;
}

// A negative id leaves config.idPort unset, so the machine answers with its own default; 0 to 255
// is stored as the byte that port 0xFAB returns.
MachineConfig Config(AccelModel model, uint8_t base = 0, uint8_t chip = 0xA0, int id = -1, uint8_t vram = 2) {
  MachineConfig config;
  config.accel = model;
  config.boardBase = base;
  config.chipId = chip;
  config.vramMegabytes = vram;
  if (id >= 0) config.idPort = static_cast<uint8_t>(id);
  return config;
}

// The ports of each register role, as the port table of the accelerator kinds gives them.
struct Ports {
  // A role that stays 0 is still compared: BuiltInPorts leaves boardSetup and control at 0, and
  // ExpectPortMapHolds then demands 0 in the port map.
  uint16_t setup = 0, enable = 0, attr = 0, attrRead = 0, miscOut = 0, seqIndex = 0, seqData = 0, dacMask = 0,
           dacWrite = 0, dacData = 0, miscRead = 0, gcIndex = 0, gcData = 0, crtcIndex = 0, crtcData = 0,
           status = 0, boardSetup = 0, control = 0;
};

Ports BuiltInPorts() {
  Ports p;
  p.setup = 0x0904;
  p.enable = 0xFF82;
  // The two VGA port groups move to separate blocks: 0x3C4 becomes 0x0CA4 and 0x3DA becomes
  // 0x0DAA.
  auto vga = [](uint16_t port) { return static_cast<uint16_t>(port < 0x3D0 ? 0x0CA0 + (port - 0x3C0) : 0x0DA0 + (port - 0x3D0)); };
  p.attr = vga(0x3C0), p.attrRead = vga(0x3C1), p.miscOut = vga(0x3C2), p.seqIndex = vga(0x3C4), p.seqData = vga(0x3C5);
  p.dacMask = vga(0x3C6), p.dacWrite = vga(0x3C8), p.dacData = vga(0x3C9), p.miscRead = vga(0x3CC);
  p.gcIndex = vga(0x3CE), p.gcData = vga(0x3CF), p.crtcIndex = vga(0x3D4), p.crtcData = vga(0x3D5), p.status = vga(0x3DA);
  return p;
}

// Gives the ports of a board at base offset b. The id, echo and echo-98 kinds share the high
// layout, so only lowport needs the flag.
Ports BoardPorts(bool lowPort, uint16_t b) {
  Ports p;
  auto vga = [&](uint16_t port) {
    // With b = 0, the CRTC index port 0x3D4 is 0x14 above 0x3C0, which gives 0x0F54 in the low
    // layout and 0x40E0 + 0x1400 = 0x54E0 in the high one.
    return static_cast<uint16_t>(lowPort ? 0x0F40 + (port - 0x3C0) + b : 0x40E0 + (port - 0x3C0) * 0x100 + b);
  };
  p.enable = lowPort ? 0x0D02 + b : 0x42E0 + b;
  p.attr = vga(0x3C0), p.attrRead = vga(0x3C1), p.miscOut = vga(0x3C2), p.seqIndex = vga(0x3C4), p.seqData = vga(0x3C5);
  p.dacMask = vga(0x3C6), p.dacWrite = vga(0x3C8), p.dacData = vga(0x3C9), p.miscRead = vga(0x3CC);
  p.gcIndex = vga(0x3CE), p.gcData = vga(0x3CF), p.crtcIndex = vga(0x3D4), p.crtcData = vga(0x3D5), p.status = vga(0x3DA);
  p.boardSetup = 0x46E8;
  // In the high layout the control port is the odd neighbour of the attribute port, for example
  // 0x40E3 beside 0x40E2 at base 2. Even bases keep the two from meeting.
  p.control = lowPort ? 0x0F5C + b : 0x40E1 + b;
  return p;
}

// Leaves out p.setup: callers check builtInSetupPort themselves. EXPECT rather than ASSERT lets
// one run list every port that differs.
void ExpectPortMapHolds(const Ports& p) {
  EXPECT_EQ(display.portMap.videoEnablePort, p.enable);
  EXPECT_EQ(display.portMap.attrPort, p.attr);
  EXPECT_EQ(display.portMap.attrReadPort, p.attrRead);
  EXPECT_EQ(display.portMap.miscOutPort, p.miscOut);
  EXPECT_EQ(display.portMap.seqIndexPort, p.seqIndex);
  EXPECT_EQ(display.portMap.seqDataPort, p.seqData);
  EXPECT_EQ(display.portMap.dacMaskPort, p.dacMask);
  EXPECT_EQ(display.portMap.dacWriteIndexPort, p.dacWrite);
  EXPECT_EQ(display.portMap.dacDataPort, p.dacData);
  EXPECT_EQ(display.portMap.miscReadPort, p.miscRead);
  EXPECT_EQ(display.portMap.gcIndexPort, p.gcIndex);
  EXPECT_EQ(display.portMap.gcDataPort, p.gcData);
  EXPECT_EQ(display.portMap.crtcIndexPort, p.crtcIndex);
  EXPECT_EQ(display.portMap.crtcDataPort, p.crtcData);
  EXPECT_EQ(display.portMap.inputStatusPort, p.status);
  EXPECT_EQ(display.portMap.boardSetupPort, p.boardSetup);
  EXPECT_EQ(display.portMap.boardControlPort, p.control);
}

// The chip probe that follows a passed board test. The board has to be enabled through 0x46E8 and
// the enable port before its CRTC answers; index 0x27 then selects the register whose read yields
// chipRead.
void ProbeChipScript(PortScript& s, const Ports& p, uint8_t chipRead) {
  s.Out(0x46E8, 0x18).Out(p.enable, 0x01).Out(0x46E8, 0x08).Out(p.miscOut, 0xEF).Out(p.crtcIndex, 0x27).In(p.crtcData, chipRead);
}

// The probe orders: id boards, then echo boards, then lowport boards, bases rising.
std::string ExpectedDetection(uint8_t id, AccelModel model, uint16_t b, uint8_t chip) {
  // Models the search independently of DetectAccelerator and returns its full port trace. With no
  // accelerator and id 0xFF that is 2 accesses for the id, 7 id reads, 14 echo accesses and 16
  // lowport accesses, 39 lines in all.
  PortScript s;
  s.Out(0x0FAA, 0x00).In(0x0FAB, id);
  // These ids mean the built-in accelerator, so detection stops after two accesses and no board
  // port is touched.
  if ((id >= 0x50 && id <= 0x5D) || id == 0x70) return s.text;
  // Chip readings 0xFC to 0xFF count as no chip. 0xFB still passes, as 0xFB & 0xFC is 0xF8.
  const bool passes = (chip & 0xFC) != 0xFC;
  for (uint16_t bb : kHighBases) {
    if (model == AccelModel::Id && bb == b) {
      // The board must show 0xC2 both before and after the write of 0x08, and then 0x80 at 0x57E1,
      // before its chip is probed.
      s.In(0x51E1 + bb, 0xC2).Out(0x42E1 + bb, 0x08).In(0x51E1 + bb, 0xC2).In(0x57E1 + bb, 0x80).Out(0x57E1 + bb, 0x00);
      ProbeChipScript(s, BoardPorts(false, bb), chip);
      // A chip that fails does not end the search: the loop goes on to the next base and later to
      // the echo and lowport probes.
      if (passes) return s.text;
    } else {
      // An empty base costs a single read of 0xFF and no write.
      s.In(0x51E1 + bb, 0xFF);
    }
  }
  // An id board also echoes its control port. That matters when its chip probe failed in the first
  // loop: at base 4 with chip 0xFE it is tried again here and fails a second time.
  const bool echoes = model == AccelModel::Echo || model == AccelModel::Echo98 || model == AccelModel::Id;
  for (uint16_t bb : kHighBases) {
    if (echoes && bb == b) {
      // The test is whether the value written comes back; an empty base reads 0xFF instead of
      // 0x7A.
      s.Out(0x40E1 + bb, 0x7A).In(0x40E1 + bb, 0x7A);
      ProbeChipScript(s, BoardPorts(false, bb), chip);
      if (passes) {
        // 0x55E0 + bb is the CRTC data port, and index 0x27 is still selected, so this reads the
        // chip once more. The chip value separates the two echo kinds: 0xA0 is expected as
        // EchoBoard, 0x9B as EchoBoardId98.
        s.In(0x55E0 + bb, chip);
        return s.text;
      }
    } else {
      s.Out(0x40E1 + bb, 0x7A).In(0x40E1 + bb, 0xFF);
    }
  }
  for (uint16_t bb : kLowBases) {
    if (model == AccelModel::LowPort && bb == b) {
      // The same echo test as above, but with 0xFA and at the low control port.
      s.Out(0x0F5C + bb, 0xFA).In(0x0F5C + bb, 0xFA);
      ProbeChipScript(s, BoardPorts(true, bb), chip);
      if (passes) return s.text;
    } else {
      s.Out(0x0F5C + bb, 0xFA).In(0x0F5C + bb, 0xFF);
    }
  }
  return s.text;
}

// One machine and the kind it must be detected as. The name becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
struct DetectionCase {
  const char* name;
  AccelModel model;
  uint8_t base;
  uint8_t chip;
  int id;  // what 0xFAB answers; -1: the machine's default
  uint16_t expectedKind;
};

// The instantiated suite is called AllKinds/Detection, so the plain TESTs named Detection below
// form a suite of their own and do not mix fixtures with this one.
class Detection : public ::testing::TestWithParam<DetectionCase> {};

// Attaches the trace before detection runs, so even the first access to 0x0FAA is compared.
TEST_P(Detection, ProbesInOrderAndFillsThePortMap) {
  const DetectionCase& c = GetParam();
  ResetDisplayState();
  Machine pc(Config(c.model, c.base, c.chip, c.id), testing::PlainHost());
  std::string trace;
  pc.trace().ToString(&trace);
  machine::ScopedMachine attach(pc);

  const uint8_t id = pc.config().IdPortValue();
  // An Echo98 machine left at the default chip 0xA0 answers 0x98 instead; a chip chosen explicitly
  // is returned as given.
  const uint8_t chipRead = c.model == AccelModel::Echo98 && c.chip == 0xA0 ? 0x98 : c.chip;
  EXPECT_EQ(DetectAccelerator(), c.expectedKind);
  EXPECT_EQ(trace, ExpectedDetection(id, c.model, c.base, chipRead));
  EXPECT_EQ(display.portMap.chipId, id);  // the 0xFAB reading, for every kind until the mode is set
  // The built-in kind gets bands of 24 lines and its window segment already at detection. Boards
  // get 12 lines, and their segment stays 0 until SetDisplayMode.
  if (c.expectedKind == BuiltInAccel) {
    EXPECT_EQ(display.linesPerBand, 24);
    EXPECT_EQ(display.portMap.kind, BuiltInAccel);
    EXPECT_EQ(display.portMap.windowSegment, 0xB000);
    EXPECT_EQ(display.portMap.builtInSetupPort, 0x0904);
    ExpectPortMapHolds(BuiltInPorts());
    return;
  }
  EXPECT_EQ(display.linesPerBand, 12);
  // Only the kind is checked when nothing was found, because a failed chip probe may have left
  // ports in the map.
  if (c.expectedKind == NoAccel) {
    EXPECT_EQ(display.portMap.kind, 0);
    return;
  }
  EXPECT_EQ(display.portMap.kind, c.expectedKind);
  EXPECT_EQ(display.portMap.windowSegment, 0);  // set with the mode
  EXPECT_EQ(display.portMap.builtInSetupPort, 0);
  ExpectPortMapHolds(BoardPorts(c.expectedKind == LowPortBoard, c.base));
}

// The id rows sit on both sides of each limit: 0x50 and 0x5D are built in while 0x4F and 0x5E are
// not, and 0x70 is while 0x6F and 0x71 are not. The four failing chip values 0xFC to 0xFF are each
// used once.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, Detection,
    ::testing::Values(
        DetectionCase{"BuiltInId50", AccelModel::BuiltIn, 0, 0xA0, 0x50, BuiltInAccel},
        DetectionCase{"BuiltInId5B", AccelModel::BuiltIn, 0, 0xA0, -1, BuiltInAccel},
        DetectionCase{"BuiltInId5D", AccelModel::BuiltIn, 0, 0xA0, 0x5D, BuiltInAccel},
        DetectionCase{"BuiltInId70", AccelModel::BuiltIn, 0, 0xA0, 0x70, BuiltInAccel},
        DetectionCase{"Id4FProbesBoards", AccelModel::None, 0, 0xA0, 0x4F, NoAccel},
        DetectionCase{"Id5EProbesBoards", AccelModel::None, 0, 0xA0, 0x5E, NoAccel},
        DetectionCase{"Id6FProbesBoards", AccelModel::None, 0, 0xA0, 0x6F, NoAccel},
        DetectionCase{"Id71ProbesBoards", AccelModel::None, 0, 0xA0, 0x71, NoAccel},
        DetectionCase{"NothingAnswers", AccelModel::None, 0, 0xA0, -1, NoAccel},
        DetectionCase{"IdBoardBase0", AccelModel::Id, 0, 0xA0, -1, IdBoard},
        DetectionCase{"IdBoardBase14", AccelModel::Id, 14, 0xA8, -1, IdBoard},
        DetectionCase{"IdBoardBase8IsNotLookedAt", AccelModel::Id, 8, 0xA0, -1, NoAccel},
        DetectionCase{"EchoBoardBase6", AccelModel::Echo, 6, 0xA0, -1, EchoBoard},
        DetectionCase{"EchoBoardWithChip98", AccelModel::Echo, 2, 0x9B, -1, EchoBoardId98},
        DetectionCase{"Echo98BoardBase10", AccelModel::Echo98, 10, 0xA0, -1, EchoBoardId98},
        DetectionCase{"EchoBoardBase8IsNotLookedAt", AccelModel::Echo, 8, 0xA0, -1, NoAccel},
        DetectionCase{"EchoBoardBehindNonBuiltInId", AccelModel::Echo, 4, 0xA0, 0x71, EchoBoard},
        DetectionCase{"LowPortBoardBase0", AccelModel::LowPort, 0, 0xB8, -1, LowPortBoard},
        DetectionCase{"LowPortBoardBase8", AccelModel::LowPort, 8, 0xA0, -1, LowPortBoard},
        DetectionCase{"LowPortBoardBase14", AccelModel::LowPort, 14, 0xA0, -1, LowPortBoard},
        DetectionCase{"EchoBoardChipAllOnes", AccelModel::Echo, 2, 0xFF, -1, NoAccel},
        DetectionCase{"EchoBoardChipFC", AccelModel::Echo, 12, 0xFC, -1, NoAccel},
        DetectionCase{"IdBoardChipAllOnes", AccelModel::Id, 4, 0xFE, -1, NoAccel},
        DetectionCase{"LowPortBoardChipAllOnes", AccelModel::LowPort, 6, 0xFD, -1, NoAccel}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

// The chip probe works through the port map, so the map is filled before the chip is known. Bases
// 12 and 14 then fail the echo test without touching the map, and base 10's ports remain. Kind 0,
// not empty ports, is what marks the map as unusable.
TEST(Detection, FailedChipProbeLeavesTheCandidatesPorts) {
  ResetDisplayState();
  Machine pc(Config(AccelModel::LowPort, 10, 0xFF), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  EXPECT_EQ(DetectAccelerator(), NoAccel);
  EXPECT_EQ(display.portMap.kind, 0);
  ExpectPortMapHolds(BoardPorts(true, 10));
}

// ---- mode set-up and restore ----

struct Pair {
  // A register index and the value written to it, for tables whose order or gaps matter.
  uint8_t index, value;
};
// A list of pairs, because index 0x00 is written twice: 0x02 first and then 0x03, which on VGA
// releases both sequencer resets. The 0xBD for index 0x0F is temporary on boards, since the memory
// probe replaces it.
const std::vector<Pair> kSequencer = {
    {0x00, 0x02}, {0x00, 0x03}, {0x01, 0x01}, {0x02, 0xFF}, {0x03, 0x00}, {0x04, 0x0E}, {0x05, 0x0F},
    {0x06, 0x12}, {0x07, 0x07}, {0x08, 0x00}, {0x09, 0x6C}, {0x0A, 0x59}, {0x0B, 0x4A}, {0x0C, 0x5B},
    {0x0D, 0x42}, {0x0E, 0x54}, {0x0F, 0xBD}, {0x10, 0x00}, {0x11, 0x00}, {0x12, 0x00}, {0x13, 0x3F},
    {0x14, 0x00}, {0x15, 0x00}, {0x16, 0x21}, {0x17, 0x39}, {0x18, 0x02}, {0x19, 0x01}, {0x1A, 0x00},
    {0x1B, 0x2B}, {0x1C, 0x2F}, {0x1D, 0x1F}, {0x1E, 0x3B}, {0x1F, 0x1F}};
// The position in the array is the register index, 0x00 to 0x1B, written in rising order.
const uint8_t kCrtc400[28] = {0x65, 0x4F, 0x50, 0x8A, 0x58, 0xC0, 0xB6, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x96, 0x0E, 0x8F, 0xA0, 0x00, 0x90, 0xB8, 0xE3, 0xFF, 0x00, 0x50, 0x22};
// Entry 0x11 is 0x8C. Its bit 7 write-protects CRTC registers 0 to 7 on VGA, which is why a mode
// set has to clear register 0x11 before it writes this table.
const uint8_t kCrtc480[28] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x9F, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0xEA, 0x8C, 0xDF, 0xA0, 0x00, 0xE7, 0x04, 0xE3, 0xFF, 0x00, 0x00, 0x22};
// Two entries are relied on below: 0x7F at index 0x09 is the first GR9 write of every mode set,
// and 0x25 at index 0x0B is what boards keep while the built-in kind changes it to 0x24.
const uint8_t kGraphics[22] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF, 0x7F, 0x80,
                               0x25, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00};
const std::vector<Pair> kAttributes = {{0x10, 0x41}, {0x11, 0x00}, {0x12, 0x0F}, {0x13, 0x00}, {0x14, 0x00}};

// Builds expected traces for one machine; tracks the input status register,
// whose display-enable and retrace bits change at every read.
struct ModeScript {
  PortScript s;
  // Carries over from one call to the next, so the helpers must be called in the order of the real
  // reads. One missing status read would flip every later expected value.
  uint8_t status = 0;
  void ReadStatus(const Ports& p) {
    // The first read gives 0x09, the second 0x00, the third 0x09 again. A mode set makes exactly
    // three.
    status ^= 0x09;
    s.In(p.status, status);
  }
  // Four reads of the mask port in a row make the next write to it go to the hidden DAC register
  // instead of the mask. The status read before them also returns the attribute flip-flop to
  // index.
  void HiddenDac(const Ports& p, uint8_t value) {
    ReadStatus(p);
    for (int i = 0; i < 4; ++i) s.In(p.dacMask, 0xFF);
    s.Out(p.dacMask, value);
  }
  // ProbeVideoMemory on video memory that no probe has written yet.
  void Probe(const Ports& p, uint8_t chip, int megabytes) {
    // Chips 0xA0 and 0xA8 take their own memory control values. An Echo98 board with the default
    // chip reads 0x98 and so counts as narrow.
    const bool wide = chip == 0xA0 || chip == 0xA8;
    auto gr9 = [&](uint8_t v) { s.Indexed(p.gcIndex, p.gcData, 0x09, v); };
    auto sr0f = [&](uint8_t v) { s.Indexed(p.seqIndex, p.seqData, 0x0F, v); };
    s.Out(p.crtcIndex, 0x27).In(p.crtcData, chip);
    // The wide chips start from 0xFD and get one more GR9 write of 0x00, so two zero selects stand
    // in a row in their trace.
    if (wide) {
      sr0f(0xFD);
      gr9(0x00);
    } else {
      sr0f(0x95);
    }
    // GR9 moves the window: 0x40 is the block at 1 MB and 0x80 the one at 2 MB. The pattern goes
    // into block 0 and is looked for at 1 MB. Only the selects show here, as the memory accesses
    // themselves are not port accesses.
    gr9(0x00);
    gr9(0x40);
    // With 1 MB the block at 0x40 wraps round to block 0. The probe rewrites block 0 and looks
    // again to confirm that before it programs SR0F.
    if (megabytes == 1) {
      gr9(0x00);
      gr9(0x40);
      sr0f(wide ? 0x75 : 0x15);
      return;
    }
    // More than 1 MB, so the same check is made one step further up. With 2 MB the GR9 values up
    // to the end are 00 40, 40 80, 00 80.
    gr9(0x40);
    gr9(0x80);
    if (megabytes == 2) {
      gr9(0x00);
      gr9(0x80);
      sr0f(wide ? 0x7D : 0x95);
      return;
    }
    gr9(0x80);
    // With 4 MB both chip groups end on the same value.
    sr0f(0xFD);
  }
  // The kind numbers are 1 built-in, 2 echo, 3 echo 98, 4 id and 5 lowport. Mode 1 means 480 lines
  // and any other value 400.
  void SetMode(uint8_t kind, const Ports& p, int mode, uint8_t chip, int megabytes) {
    // The built-in kind is switched on through the machine's own ports and p.setup; boards use
    // 0x6A and the set-up port 0x46E8.
    if (kind == 1) {
      s.Out(0x68, 0x0E).Out(0x6A, 0x07).Out(0x6A, 0x8F).Out(0x6A, 0x06);
      s.Out(0x0FAA, 0x01).Out(0x0FAB, 0x10).Out(0x0FAA, 0x03).Out(0x0FAB, 0x03);
      s.Out(p.setup, 0x00).Out(p.enable, 0x01).Out(p.setup, 0x20);
    } else {
      s.Out(0x6A, 0x00).Out(0x46E8, 0x18).Out(p.enable, 0x01).Out(0x46E8, 0x08);
    }
    s.Out(p.miscOut, 0xEF).Out(p.status, 0x00);
    // Clears the write protection of CRTC registers 0 to 7. After a 480-line mode it is set, and
    // without this write a second mode set would lose the first eight entries of its table.
    s.Indexed(p.crtcIndex, p.crtcData, 0x11, 0x00);
    HiddenDac(p, 0xF0);
    for (const Pair& pair : kSequencer) s.Indexed(p.seqIndex, p.seqData, pair.index, pair.value);
    // These two come on top of the sequencer table, not in place of entries. 0x1E gets the 0x3B it
    // already holds, but the write still has to appear in the trace.
    if (mode == 1) s.Indexed(p.seqIndex, p.seqData, 0x0E, 0x66).Indexed(p.seqIndex, p.seqData, 0x1E, 0x3B);
    for (int i = 0; i < 28; ++i) s.Indexed(p.crtcIndex, p.crtcData, static_cast<uint8_t>(i), mode == 1 ? kCrtc480[i] : kCrtc400[i]);
    for (int i = 0; i < 22; ++i) s.Indexed(p.gcIndex, p.gcData, static_cast<uint8_t>(i), kGraphics[i]);
    // Index and value go to the same attribute port, and a flip-flop decides which one is next.
    // This read sets it to index; otherwise the first index could be taken as a value.
    ReadStatus(p);
    for (const Pair& pair : kAttributes) s.Out(p.attr, pair.index).Out(p.attr, pair.value);
    // Bit 5 of the attribute index turns the picture back on after the registers were loaded.
    s.Out(p.attr, 0x20);
    HiddenDac(p, 0xF0);
    // A plain write: the four-read sequence has been used up, so this sets the DAC mask itself.
    s.Out(p.dacMask, 0xFF);
    if (kind == 1) {
      s.Indexed(p.gcIndex, p.gcData, 0x0B, 0x24);
      s.Out(p.setup, 0x00).Out(p.enable, 0x01).Out(p.setup, 0x20);
    } else {
      s.Out(0x46E8, 0x18).Out(p.enable, 0x01).Out(0x46E8, 0x08);
    }
    s.Out(p.miscOut, 0xEF);
    // The built-in kind does no memory probe, so its SR0F stays at the table's 0xBD.
    if (kind == 1) return;
    Probe(p, chip, megabytes);
    const uint8_t control = kind == 2 ? 0xB2 : 0xFA;
    // Bit 0 of the control value is on while the board owns the display: kind 2 writes 0xB3 and
    // the others 0xFB. Restore writes the same value with the bit off.
    s.Out(p.control, static_cast<uint8_t>(control + 1));
    if (kind >= 3) {
      // The flip-flop was put back to index by the hidden DAC access: CR24 bit 7 clear.
      s.Out(p.crtcIndex, 0x24).In(p.crtcData, 0x00);
      // The contents of kAttributes once more, followed by 0x20, as single bytes because one port
      // takes both index and value.
      for (uint8_t byte : {0x10, 0x41, 0x11, 0x00, 0x12, 0x0F, 0x13, 0x00, 0x14, 0x00, 0x20}) s.Out(p.attr, byte);
    }
  }
  // A fill of the whole screen; busy for 1 + bytes / 65536 status reads.
  void Clear(const Ports& p, int height) {
    s.Out(p.gcIndex, 0x31).In(p.gcData, 0x00);
    // The blitter takes sizes less one, with the width in bytes: 1279 is 0x4FF, so GR20 gets 0xFF
    // and GR21 0x04. For 400 lines, 399 is 0x18F and gives 0x8F and 0x01.
    const int w = 2 * 640 - 1, h = height - 1;
    auto gr = [&](uint8_t index, int value) { s.Indexed(p.gcIndex, p.gcData, index, static_cast<uint8_t>(value)); };
    gr(0x20, w & 0xFF), gr(0x21, w >> 8), gr(0x22, h & 0xFF), gr(0x23, h >> 8);
    // The pitch is 0x0500, that is 1280 bytes or 640 pixels of two bytes, and the destination
    // starts at address 0.
    gr(0x24, 0x00), gr(0x25, 0x05), gr(0x28, 0), gr(0x29, 0), gr(0x2A, 0);
    // GR31 comes last because 0x02 starts the fill; everything it uses must be in place by then.
    gr(0x30, 0x10), gr(0x32, 0x00), gr(0x33, 0x00), gr(0x31, 0x02);
    s.Out(p.gcIndex, 0x31);
    // 400 lines are 512000 bytes, which makes 1 + 7 = 8 busy reads; 480 lines are 614400 bytes and
    // make 10.
    for (int i = 0; i < 1 + 1280 * height / 65536; ++i) s.In(p.gcData, 0x01);
    s.In(p.gcData, 0x00);
  }
  // The clear comes first, while the accelerator is still switched on and its registers answer.
  void Restore(uint8_t kind, const Ports& p, int height) {
    Clear(p, height);
    if (kind == 1) {
      // Undoes the set-up in reverse: register 3 before register 1, then the switch ports.
      s.Out(0x0FAA, 0x03).Out(0x0FAB, 0x00).Out(0x0FAA, 0x01).Out(0x0FAB, 0xA0);
      s.Out(0x6A, 0x07).Out(0x6A, 0x8E).Out(0x6A, 0x06).Out(0x68, 0x0E).Out(0x68, 0x0F);
      return;
    }
    const uint8_t control = kind == 2 ? 0xB2 : 0xFA;
    // Kind 5 gets this value one port higher than at set-up: at base 8, set-up wrote to 0x0F64 and
    // this goes to 0x0F65.
    s.Out(kind == 5 ? p.control + 1 : p.control, control);
    // The misc register is read and written back with only bit 1 cleared, so its other bits keep
    // their values.
    s.In(p.miscRead, 0xEF).Out(p.miscOut, 0xED).Out(0x6A, 0x01);
  }
};

struct ModeCase {
  const char* name;
  AccelModel model;
  uint8_t base;
  uint8_t chip;
  uint8_t vram;
  uint8_t kind;
  // Goes into playerOptions.displayMode: 0 for 400 lines, 1 for 480.
  int mode;
};

class ModeSetup : public ::testing::TestWithParam<ModeCase> {};

// Follows one machine through detection, mode set and restore, comparing the port trace of the
// last two steps and the state each of them leaves.
TEST_P(ModeSetup, WritesTheTablesAndHandsTheDisplayOverAndBack) {
  const ModeCase& c = GetParam();
  ResetDisplayState();
  Machine pc(Config(c.model, c.base, c.chip, -1, c.vram), testing::PlainHost());
  machine::ScopedMachine attach(pc);
  // ASSERT, because the later checks mean nothing without the right kind: after a failed detection
  // SetDisplayMode makes no port access at all.
  ASSERT_EQ(DetectAccelerator(), c.kind);
  const uint8_t chip = c.model == AccelModel::Echo98 && c.chip == 0xA0 ? 0x98 : c.chip;
  const Ports p = c.kind == 1 ? BuiltInPorts() : BoardPorts(c.kind == 5, c.base);
  const int height = c.mode == 1 ? 480 : 400;

  std::string trace;
  // Attached only after detection, so the text holds just the accesses of SetDisplayMode.
  pc.trace().ToString(&trace);
  playerOptions.displayMode = static_cast<uint16_t>(c.mode);
  SetDisplayMode();
  ModeScript expected;
  expected.SetMode(c.kind, p, c.mode, chip, c.vram);
  EXPECT_EQ(trace, expected.s.text);
  EXPECT_EQ(display.portMap.screenWidth, 640);
  EXPECT_EQ(display.portMap.screenHeight, height);
  EXPECT_EQ(display.portMap.windowSegment, c.kind == 1 ? 0xB000 : 0xE000);
  // For boards the memory probe replaces the 0xFAB reading with the chip value without its low two
  // bits.
  if (c.kind != 1) {
    EXPECT_EQ(display.portMap.chipId, chip & 0xFC);
  }
  EXPECT_EQ(pc.accelerator()->graphics(0x0B), c.kind == 1 ? 0x24 : 0x25);
  EXPECT_TRUE(pc.accelerator()->ownsDisplay());
  EXPECT_EQ(pc.Screen().height, height);

  trace.clear();
  expected.s.text.clear();
  RestoreDisplay();
  expected.Restore(c.kind, p, height);
  EXPECT_EQ(trace, expected.s.text);
  EXPECT_FALSE(pc.accelerator()->ownsDisplay());
  machine::ScreenImage screen = pc.Screen();
  // The machine's own 400-line screen is back, even when the accelerator ran with 480 lines.
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 400);
}

// Wide and narrow chips are mixed with 1, 2 and 4 MB so that the branches of ModeScript::Probe are
// all taken. The built-in rows skip the probe, so their memory size does not show in the trace.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, ModeSetup,
    ::testing::Values(ModeCase{"BuiltIn400", AccelModel::BuiltIn, 0, 0xA0, 2, 1, 0},
                      ModeCase{"BuiltIn480", AccelModel::BuiltIn, 0, 0xA0, 2, 1, 1},
                      ModeCase{"Echo400Wide2MB", AccelModel::Echo, 4, 0xA0, 2, 2, 0},
                      ModeCase{"Echo480Narrow1MB", AccelModel::Echo, 0, 0xB8, 1, 2, 1},
                      ModeCase{"Echo98_400Narrow4MB", AccelModel::Echo98, 12, 0xA0, 4, 3, 0},
                      ModeCase{"Id480Wide4MB", AccelModel::Id, 2, 0xA8, 4, 4, 1},
                      ModeCase{"Id400Wide1MB", AccelModel::Id, 14, 0xA0, 1, 4, 0},
                      ModeCase{"LowPort400Narrow2MB", AccelModel::LowPort, 8, 0xAC, 2, 5, 0},
                      ModeCase{"LowPort480Wide2MB", AccelModel::LowPort, 14, 0xA0, 2, 5, 1}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The sequencer table puts 0xBD back into SR0F on every call, so an unchanged final value means
// that the second probe worked out the same size, although video memory still holds the first
// probe's test bytes.
TEST(ModeSetup, SecondCallRunsEverythingAgainAndTheProbeKeepsTheSize) {
  for (uint8_t vram : {1, 2, 4}) {
    ResetDisplayState();
    Machine pc(Config(AccelModel::Id, 0, 0xA0, -1, vram), testing::PlainHost());
    machine::ScopedMachine attach(pc);
    ASSERT_EQ(DetectAccelerator(), IdBoard);
    SetDisplayMode();
    const uint8_t first = pc.accelerator()->sequencer(0x0F);
    std::string trace;
    pc.trace().ToString(&trace);
    SetDisplayMode();
    EXPECT_EQ(pc.accelerator()->sequencer(0x0F), first) << int{vram} << " MB";
    EXPECT_EQ(first, vram == 1 ? 0x75 : vram == 2 ? 0x7D : 0xFD);
    // 0x44E0 and 0x45E0 are the sequencer ports at base 0, so these two lines are the table's
    // entry for index 0x0F.
    EXPECT_NE(trace.find("out 44E0 0F\nout 45E0 BD\n"), std::string::npos);  // the sequencer table again
  }
}

// The GR9 values that a mode set writes (the graphics table's own, then the
// probe's), in order.
std::vector<int> Gr9Writes(const std::string& trace) {
  char select[32], data[16];
  std::snprintf(select, sizeof select, "out %04X 09", display.portMap.gcIndexPort);
  std::snprintf(data, sizeof data, "out %04X ", display.portMap.gcDataPort);
  std::vector<int> values;
  const std::vector<std::string> lines = testing::TraceLines(trace);
  // Written as i + 1 < size, since size - 1 would wrap round on an empty trace.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    // "out 45E0 " is nine characters long, so the hexadecimal value starts at position 9.
    if (lines[i] == select && lines[i + 1].rfind(data, 0) == 0) values.push_back(std::stoi(lines[i + 1].substr(9), nullptr, 16));
  }
  return values;
}

// The second mode set's probe finds the test bytes of the first. Its 2 MB
// check compares with the pair block 0 holds: on 2 MB that pair (10 50) is
// what the wrapped block shows, so 2 MB is found again, where a comparison
// with 50 01 went on to the 4 MB test; on 4 MB the block at 2 MB still holds
// 50 01, so the rewrite of block 0 and the second look at 2 MB (GR9 00, 80)
// are left out, with the same result.
TEST(VideoMemoryProbe, TheSecondProbeLooksAtTwoMegabytesAgainstWhatBlockZeroHolds) {
  struct Case {
    uint8_t vram;
    std::vector<int> first, second;
  };
  const Case cases[] = {
      {1, {0x00, 0x40, 0x00, 0x40}, {0x00, 0x40, 0x00, 0x40}},
      {2, {0x00, 0x40, 0x40, 0x80, 0x00, 0x80}, {0x00, 0x40, 0x00, 0x40, 0x40, 0x80, 0x00, 0x80}},
      {4, {0x00, 0x40, 0x40, 0x80, 0x80}, {0x00, 0x40, 0x00, 0x40, 0x40, 0x80, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.vram});
    ResetDisplayState();
    Machine pc(Config(AccelModel::Id, 0, 0xB8, -1, c.vram), testing::PlainHost());
    machine::ScopedMachine attach(pc);
    ASSERT_EQ(DetectAccelerator(), IdBoard);
    // Both mode sets run on the same machine, because the second result depends on what the first
    // left in video memory.
    for (const std::vector<int>* probe : {&c.first, &c.second}) {
      // A new string is attached each round, so each trace covers one SetDisplayMode only.
      std::string trace;
      pc.trace().ToString(&trace);
      SetDisplayMode();
      // The graphics table's own GR9 write, 0x7F, comes before the probe's.
      std::vector<int> expected = {kGraphics[9]};
      expected.insert(expected.end(), probe->begin(), probe->end());
      EXPECT_EQ(Gr9Writes(trace), expected);
      EXPECT_EQ(pc.accelerator()->sequencer(0x0F), c.vram == 1 ? 0x15 : c.vram == 2 ? 0x95 : 0xFD);
    }
  }
}

TEST(VideoMemoryProbe, FindsTheSizeAndProgramsTheMemoryControl) {
  struct Case {
    uint8_t vram;
    uint8_t chip;
    uint16_t megabytes;
    uint8_t sr0f;
  };
  const Case cases[] = {{1, 0xA0, 1, 0x75}, {2, 0xA8, 2, 0x7D}, {4, 0xA0, 4, 0xFD},
                        {1, 0xB8, 1, 0x15}, {2, 0xB8, 2, 0x95}, {4, 0x98, 4, 0xFD}};
  for (const Case& c : cases) {
    ResetDisplayState();
    Machine pc(Config(AccelModel::Echo, 0, c.chip, -1, c.vram), testing::PlainHost());
    machine::ScopedMachine attach(pc);
    // Checked against NoAccel rather than one kind, as chip 0x98 makes the echo machine an
    // EchoBoardId98.
    ASSERT_NE(DetectAccelerator(), NoAccel);
    SetDisplayMode();  // the probe runs inside, after the graphics table
    EXPECT_EQ(pc.accelerator()->sequencer(0x0F), c.sr0f) << int{c.vram} << " MB, chip " << int{c.chip};
    // This direct call is already the second probe of the same memory, so it must find the size
    // again and program the same SR0F.
    EXPECT_EQ(ProbeVideoMemory(), c.megabytes);
    EXPECT_EQ(pc.accelerator()->sequencer(0x0F), c.sr0f);
    EXPECT_EQ(display.portMap.chipId, c.chip & 0xFC);
  }
}

}  // namespace
}  // namespace kinema

namespace kinema {
namespace {

// The failed chip test leaves the ports of base 4 in the map. The empty trace proves that leftover
// ports are not enough for SetDisplayMode or RestoreDisplay to touch the hardware.
TEST(ModeSetup, NothingIsProgrammedWhenNoAcceleratorWasFound) {
  ResetDisplayState();
  Machine pc(Config(AccelModel::Echo, 4, 0xFF), testing::PlainHost());  // passes its board test, fails the chip test
  machine::ScopedMachine attach(pc);
  ASSERT_EQ(DetectAccelerator(), NoAccel);
  std::string trace;
  pc.trace().ToString(&trace);
  SetDisplayMode();
  RestoreDisplay();
  EXPECT_EQ(trace, "");
}

}  // namespace
}  // namespace kinema

namespace kinema {
namespace {

// Covers 4 kinds at 8 bases, 32 fresh machines, with the same trace model as the named cases.
TEST(Detection, EveryBoardKindAtEveryBaseOffset) {
  struct Kind {
    AccelModel model;
    uint16_t kind;
  };
  const Kind kinds[] = {{AccelModel::Echo, EchoBoard}, {AccelModel::Echo98, EchoBoardId98}, {AccelModel::Id, IdBoard},
                        {AccelModel::LowPort, LowPortBoard}};
  for (const Kind& k : kinds) {
    for (uint8_t b = 0; b <= 14; b += 2) {
      SCOPED_TRACE(::testing::Message() << "kind " << k.kind << " base " << int{b});
      ResetDisplayState();
      Machine pc(Config(k.model, b), testing::PlainHost());
      std::string trace;
      pc.trace().ToString(&trace);
      machine::ScopedMachine attach(pc);
      // Base 8 would put the DAC mask of kinds 2 to 4 on 0x46E8: only the lowport probe looks there.
      const uint16_t expected = b == 8 && k.model != AccelModel::LowPort ? uint16_t{NoAccel} : k.kind;
      EXPECT_EQ(DetectAccelerator(), expected);
      // At base 8 the three high-port kinds match no entry of kHighBases, so the expected trace
      // runs through every probe to the end.
      EXPECT_EQ(trace, ExpectedDetection(0xFF, k.model, b, k.model == AccelModel::Echo98 ? 0x98 : 0xA0));
    }
  }
}

}  // namespace
}  // namespace kinema
