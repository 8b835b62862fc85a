// Which accelerator was found, and the I/O port of each of its register roles.
#pragma once

#include <cstdint>

namespace kinema {

enum AccelKind : uint16_t {
  BuiltInAccel = 1,   // the PC-9821's own, identified through ports 0xFAA/0xFAB
  EchoBoard = 2,      // echoes 0x7A at base + 0x40E1, chip ID other than 0x98
  EchoBoardId98 = 3,  // the same with chip ID 0x98
  IdBoard = 4,        // base + 0x51E1 reads 0xC2
  LowPortBoard = 5,   // echoes 0xFA at base + 0x0F5C
  NoAccel = 255,
};

struct PortMap {
  uint16_t builtInSetupPort = 0;
  uint16_t videoEnablePort = 0;
  uint16_t attrPort = 0;           // VGA 0x3C0
  uint16_t attrReadPort = 0;       // 0x3C1
  uint16_t miscOutPort = 0;        // 0x3C2
  uint16_t port3C3 = 0;            // 0x3C3
  uint16_t seqIndexPort = 0;       // 0x3C4
  uint16_t seqDataPort = 0;        // 0x3C5
  uint16_t dacMaskPort = 0;        // 0x3C6
  uint16_t dacReadIndexPort = 0;   // 0x3C7
  uint16_t dacWriteIndexPort = 0;  // 0x3C8
  uint16_t dacDataPort = 0;        // 0x3C9
  uint16_t featureReadPort = 0;    // 0x3CA
  uint16_t miscReadPort = 0;       // 0x3CC
  uint16_t gcIndexPort = 0;        // 0x3CE
  uint16_t gcDataPort = 0;         // 0x3CF
  uint16_t crtcIndexPort = 0;      // 0x3D4
  uint16_t crtcDataPort = 0;       // 0x3D5
  uint16_t inputStatusPort = 0;    // 0x3DA
  uint16_t boardSetupPort = 0;     // 0x46E8 on add-on boards
  uint16_t boardControlPort = 0;
  uint16_t windowSegment = 0;
  uint8_t kind = 0;                // AccelKind, 0 while none is known
  uint16_t chipId = 0;
  uint16_t screenHeight = 0;
  uint16_t screenWidth = 0;
};

extern const PortMap BuiltInPortMap;

// Finds the accelerator and fills display.portMap and display.linesPerBand
// (display_state.h). NoAccel when none.
uint16_t DetectAccelerator();
// Enables the candidate board whose ports display.portMap holds and reads CR27:
// 0 when a chip answers, 255 when it reads as all ones.
uint8_t ProbeChip();
// Video memory of an add-on board in MB (1, 2 or 4); sets SR0F and chipId.
uint16_t ProbeVideoMemory();

}  // namespace kinema
