// Finding the accelerator: the built-in one through 0xFAA/0xFAB, else one of
// the add-on boards at the base offsets their probes allow.
#include "dos/display/port_map.h"

#include "dos/display/display_state.h"

#include "platform/platform.h"

namespace kinema {

const PortMap BuiltInPortMap = {
    .builtInSetupPort = 0x0904,
    .videoEnablePort = 0xFF82,
    .attrPort = 0x0CA0,
    .attrReadPort = 0x0CA1,
    .miscOutPort = 0x0CA2,
    .port3C3 = 0x0CA3,
    .seqIndexPort = 0x0CA4,
    .seqDataPort = 0x0CA5,
    .dacMaskPort = 0x0CA6,
    .dacReadIndexPort = 0x0CA7,
    .dacWriteIndexPort = 0x0CA8,
    .dacDataPort = 0x0CA9,
    .featureReadPort = 0x0CAA,
    .miscReadPort = 0x0CAC,
    .gcIndexPort = 0x0CAE,
    .gcDataPort = 0x0CAF,
    .crtcIndexPort = 0x0DA4,
    .crtcDataPort = 0x0DA5,
    .inputStatusPort = 0x0DAA,
    .boardSetupPort = 0,
    .boardControlPort = 0,
    .windowSegment = 0xB000,
    .kind = BuiltInAccel,
    .chipId = 0,
    .screenHeight = 0,
    .screenWidth = 0,
};

namespace {

constexpr uint16_t kGaIndexPort = 0x0FAA;
constexpr uint16_t kGaDataPort = 0x0FAB;
constexpr uint16_t kBoardSetupPort = 0x46E8;
constexpr uint8_t kChipIdIndex = 0x27;
constexpr uint8_t kMissingChip = 0xFC;  // CR27 & 0xFC of a bus that nobody drives

// Kinds 2 to 4 skip base 8, where their DAC mask port would be 0x46E8.
constexpr uint16_t kHighPortBases[] = {0, 2, 4, 6, 10, 12, 14};
constexpr uint16_t kLowPortBases[] = {0, 2, 4, 6, 8, 10, 12, 14};

bool IsBuiltInId(uint8_t id) { return (id >= 0x50 && id <= 0x5D) || id == 0x70; }

// The VGA register roles at a board's own addresses: `at` maps a VGA port.
template <typename PortOf>
void FillVgaPorts(PortOf at) {
  display.portMap.attrPort = at(0x3C0);
  display.portMap.attrReadPort = at(0x3C1);
  display.portMap.miscOutPort = at(0x3C2);
  display.portMap.port3C3 = at(0x3C3);
  display.portMap.seqIndexPort = at(0x3C4);
  display.portMap.seqDataPort = at(0x3C5);
  display.portMap.dacMaskPort = at(0x3C6);
  display.portMap.dacReadIndexPort = at(0x3C7);
  display.portMap.dacWriteIndexPort = at(0x3C8);
  display.portMap.dacDataPort = at(0x3C9);
  display.portMap.featureReadPort = at(0x3CA);
  display.portMap.miscReadPort = at(0x3CC);
  display.portMap.gcIndexPort = at(0x3CE);
  display.portMap.gcDataPort = at(0x3CF);
  display.portMap.crtcIndexPort = at(0x3D4);
  display.portMap.crtcDataPort = at(0x3D5);
  display.portMap.inputStatusPort = at(0x3DA);
  display.portMap.boardSetupPort = kBoardSetupPort;
}

// VGA port p at 0x40E0 + (p - 0x3C0) * 0x100 + b.
void FillHighPortMap(uint16_t b) {
  auto at = [b](uint16_t vgaPort) { return static_cast<uint16_t>(0x40E0 + (vgaPort - 0x3C0) * 0x100 + b); };
  FillVgaPorts(at);
  display.portMap.videoEnablePort = at(0x3C2);
  display.portMap.boardControlPort = static_cast<uint16_t>(0x40E1 + b);
}

// VGA port p at 0x0F40 + (p - 0x3C0) + b.
void FillLowPortMap(uint16_t b) {
  FillVgaPorts([b](uint16_t vgaPort) { return static_cast<uint16_t>(0x0F40 + (vgaPort - 0x3C0) + b); });
  display.portMap.videoEnablePort = static_cast<uint16_t>(0x0D02 + b);
  display.portMap.boardControlPort = static_cast<uint16_t>(0x0F5C + b);
}

void WriteSequencer(uint8_t index, uint8_t value) {
  OutPort(display.portMap.seqIndexPort, index);
  OutPort(display.portMap.seqDataPort, value);
}

void WriteGraphics(uint8_t index, uint8_t value) {
  OutPort(display.portMap.gcIndexPort, index);
  OutPort(display.portMap.gcDataPort, value);
}

// A fixed delay for the memory controller to settle after SR0F changes. The
// counter is volatile so that the loop is really run.
void SettleDelay() {
  volatile uint16_t count = 1000;
  while (count != 0) {
    uint16_t next = count;
    count = static_cast<uint16_t>(next - 1);
  }
}

uint8_t WindowByte(uint16_t offset) { return GetVramWindow(display.portMap.windowSegment).bytes[offset]; }
void SetWindowByte(uint16_t offset, uint8_t value) {
  GetVramWindow(display.portMap.windowSegment).bytes[offset] = value;
}

void WriteTestPair(uint8_t first, uint8_t second) {
  SetWindowByte(0, first);
  SetWindowByte(1, second);
}
bool TestPairIs(uint8_t first, uint8_t second) { return WindowByte(0) == first && WindowByte(1) == second; }

}  // namespace

uint8_t ProbeChip() {
  OutPort(display.portMap.boardSetupPort, 0x18);  // setup mode
  OutPort(display.portMap.videoEnablePort, 0x01);
  OutPort(display.portMap.boardSetupPort, 0x08);  // setup mode off, video on
  OutPort(display.portMap.miscOutPort, 0xEF);
  OutPort(display.portMap.crtcIndexPort, kChipIdIndex);
  return (InPort(display.portMap.crtcDataPort) & 0xFC) != kMissingChip ? 0 : 255;
}

uint16_t DetectAccelerator() {
  display.linesPerBand = 24;
  OutPort(kGaIndexPort, 0x00);
  const uint8_t id = InPort(kGaDataPort);
  if (IsBuiltInId(id)) {
    display.portMap = BuiltInPortMap;
    display.portMap.chipId = id;
    display.portMap.kind = BuiltInAccel;
    return BuiltInAccel;
  }
  display.portMap.chipId = id;
  display.linesPerBand = 12;

  for (uint16_t b : kHighPortBases) {
    if (InPort(static_cast<uint16_t>(0x51E1 + b)) != 0xC2) continue;
    FillHighPortMap(b);
    OutPort(static_cast<uint16_t>(0x42E1 + b), 0x08);
    if (InPort(static_cast<uint16_t>(0x51E1 + b)) == 0xC2) {
      const uint16_t port = static_cast<uint16_t>(0x57E1 + b);
      OutPort(port, InPort(port) & 0x7F);
    }
    if (ProbeChip() == 0) {
      display.portMap.kind = IdBoard;
      return IdBoard;
    }
  }

  for (uint16_t b : kHighPortBases) {
    const uint16_t echoPort = static_cast<uint16_t>(0x40E1 + b);
    OutPort(echoPort, 0x7A);
    if (InPort(echoPort) != 0x7A) continue;
    FillHighPortMap(b);
    if (ProbeChip() == 0) {
      // CR27 is still selected.
      const uint8_t kind = (InPort(display.portMap.crtcDataPort) & 0xFC) == 0x98 ? EchoBoardId98 : EchoBoard;
      display.portMap.kind = kind;
      return kind;
    }
  }

  for (uint16_t b : kLowPortBases) {
    const uint16_t echoPort = static_cast<uint16_t>(0x0F5C + b);
    OutPort(echoPort, 0xFA);
    if (InPort(echoPort) != 0xFA) continue;
    FillLowPortMap(b);
    if (ProbeChip() == 0) {
      display.portMap.kind = LowPortBoard;
      return LowPortBoard;
    }
  }
  return NoAccel;
}

uint16_t ProbeVideoMemory() {
  OutPort(display.portMap.crtcIndexPort, kChipIdIndex);
  display.portMap.chipId = InPort(display.portMap.crtcDataPort) & 0xFC;
  const bool wide = display.portMap.chipId == 0xA0 || display.portMap.chipId == 0xA8;

  if (wide) {
    WriteSequencer(0x0F, 0xFD);
    SettleDelay();
    WriteGraphics(0x09, 0x00);
    bool same = true;
    for (uint8_t i = 0; i < 8; ++i) SetWindowByte(i, static_cast<uint8_t>(0x50 + i));
    for (uint8_t i = 0; i < 8; ++i) {
      if (WindowByte(i) != 0x50 + i) same = false;
    }
    if (!same) {
      WriteSequencer(0x0F, 0xF5);
      SettleDelay();
    }
  } else {
    WriteSequencer(0x0F, 0x95);
    SettleDelay();
  }

  auto result = [wide](uint16_t megabytes) {
    uint8_t sr0f = 0xFD;
    if (megabytes == 1) sr0f = wide ? 0x75 : 0x15;
    if (megabytes == 2) sr0f = wide ? 0x7D : 0x95;
    WriteSequencer(0x0F, sr0f);
    return megabytes;
  };

  // 1 MB: does the block at 1 MB show what was written at 0?
  WriteGraphics(0x09, 0x00);
  WriteTestPair(0x50, 0x01);
  uint8_t block0First = 0x50, block0Second = 0x01;
  WriteGraphics(0x09, 0x40);
  if (TestPairIs(0x50, 0x01)) {
    WriteGraphics(0x09, 0x00);
    WriteTestPair(0x10, 0x50);
    block0First = 0x10;
    block0Second = 0x50;
    WriteGraphics(0x09, 0x40);
    if (TestPairIs(0x10, 0x50)) return result(1);
  }
  WriteGraphics(0x09, 0x40);
  WriteTestPair(0x50, 0x01);
  if (!TestPairIs(0x50, 0x01)) return result(1);

  // 2 MB: does the block at 2 MB show block 0? It is compared with the pair
  // that block 0 really holds: after the second 1 MB check that is 0x10 0x50,
  // and memory that wraps at 2 MB must not pass for 4 MB because of it.
  WriteGraphics(0x09, 0x80);
  if (TestPairIs(block0First, block0Second)) {
    WriteGraphics(0x09, 0x00);
    WriteTestPair(0x10, 0x50);
    WriteGraphics(0x09, 0x80);
    if (TestPairIs(0x10, 0x50)) return result(2);
  }
  WriteGraphics(0x09, 0x80);
  WriteTestPair(0x50, 0x01);
  if (!TestPairIs(0x50, 0x01)) return result(2);
  return result(4);
}

}  // namespace kinema
