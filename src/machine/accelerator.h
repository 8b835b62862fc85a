// The CL-GD54xx accelerator: the PC-9821's built-in one or an add-on board.
//
// Which one, and at which base offset, the machine says when it builds it:
//  - built-in: VGA 0x3Cx at 0x0CAx and 0x3Dx at 0x0DAx, setup port 0x0904,
//    enable port 0xFF82, window at segment 0xB000 (64 KB);
//  - echo / echo98 / id boards: VGA port p at 0x40E0 + (p - 0x3C0) * 0x100 + b,
//    control port 0x40E1 + b (a latch that reads back what was written), the
//    id board's 0xC2 at 0x51E1 + b and its registers 0x42E1 + b, 0x57E1 + b;
//  - lowport boards: VGA port p at 0x0F40 + (p - 0x3C0) + b, enable port
//    0x0D02 + b, control port 0x0F5C + b (a latch; 0x0F5D + b writes it too);
//  - every board: the setup port 0x46E8, window at segment 0xE000 (32 KB: two
//    16 KB windows, GR9 and GRA, when GRB bit 0 asks for two).
// A board's chip answers its VGA ports only once enabled as on the hardware:
// 0x46E8 = 0x18 (setup mode), 0x01 to the enable port, 0x46E8 = 0x08.
// Until then they read all ones.
//
// CR27 reads the chip ID it is built with; an echo98 board answers 0x98 unless
// it is built with a chip other than the default.
//
// Who owns the display (what Screen() shows):
//  - built-in: port 0x6A is a set of flip-flops (a write v sets number v >> 1
//    to v & 1); the accelerator is shown while flip-flop 0x47 is set (0x8F,
//    cleared by 0x8E) and its control register 3 behind 0xFAA/0xFAB is not 0;
//  - boards: while the chip is enabled, bit 0 of the control latch is set
//    (boardControlValue + 1) and 0x6A flip-flop 0 is clear (0x00; 0x01 hands
//    the display back to the PC-98's own screen).
// Ports 0xFAA/0xFAB exist on every machine: register 0 reads the machine's ID byte.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/platform.h"
#include "machine/bitblt_engine.h"
#include "machine/bus.h"
#include "machine/machine_config.h"
#include "machine/screen_image.h"
#include "machine/video_memory.h"

namespace kinema::machine {

class Accelerator : public PortDevice {
 public:
  static constexpr uint16_t kBuiltInSegment = 0xB000;
  static constexpr uint16_t kBoardSegment = 0xE000;

  // The chip the machine is built with.
  struct Setup {
    AccelModel model = AccelModel::BuiltIn;
    uint8_t boardBase = 0;        // b: a board's port offset, 0 to 14, even
    uint8_t chipId = 0xA0;        // CR27
    uint8_t vramMegabytes = 2;    // 1, 2 or 4
    uint8_t idPortValue = 0x5B;   // register 0 behind 0xFAA/0xFAB
  };

  Accelerator(Bus& bus, const Setup& setup);
  // Power-on: registers and video memory cleared, the PC-98's own screen shown.
  void Reset();

  // Ports: the VGA registers once the chip answers, the board's and the
  // machine's ports around it.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // The window when `segment` is the one the accelerator decodes, else empty.
  VramWindow Window(uint16_t segment);
  // The visible screen: 640 x 400 black while the accelerator does not own it.
  ScreenImage Screen();
  void Screen(ScreenImage& image);
  bool TakeScreenChanged();

  // ---- for tests ----
  bool ownsDisplay() const;
  VideoMemory& videoMemory() { return vram_; }
  uint8_t sequencer(uint8_t index) const { return vga_.seq[index & kSeqIndexMask]; }
  uint8_t graphics(uint8_t index) const { return vga_.gr[index & kGrIndexMask]; }
  uint8_t crtc(uint8_t index) const { return vga_.crtc[index & kCrtcIndexMask]; }
  uint8_t attribute(uint8_t index) const { return vga_.attr[index & kAttrIndexMask]; }
  uint8_t hiddenDac() const { return dac_.hidden; }
  std::array<uint8_t, 3> palette(uint8_t entry) const { return dac_.palette[entry]; }

 private:
  // What a port stands for. VGA roles are the VGA port numbers 0x3C0..0x3DF.
  enum Role : uint16_t {
    kBoardSetup = 1,    // 0x46E8
    kVideoEnable,       // enable port in setup mode (lowport boards; built-in 0xFF82)
    kBuiltInSetup,      // 0x0904
    kControl,           // board control latch
    kControlAlt,        // lowport board: 0x0F5C + b + 1
    kIdSignature,       // id board: 0x51E1 + b reads 0xC2
    kIdRegister42,      // id board: 0x42E1 + b
    kIdRegister57,      // id board: 0x57E1 + b
    kFaa,
    kFab,
    kFlipFlop68,
    kFlipFlop6A,
  };
  static constexpr uint8_t kSeqIndexMask = 0x1F;
  static constexpr uint8_t kCrtcIndexMask = 0x3F;
  static constexpr uint8_t kGrIndexMask = 0x3F;
  static constexpr uint8_t kAttrIndexMask = 0x1F;

  void MapRole(uint16_t port, uint16_t role);
  bool ChipAnswers() const;
  uint8_t VgaIn(uint16_t role);
  void VgaOut(uint16_t role, uint8_t value);
  void WriteGraphics(uint8_t index, uint8_t value);
  void Remap();
  bool isBoard() const { return model_ != AccelModel::BuiltIn && model_ != AccelModel::None; }
  uint16_t screenHeight() const;
  void OwnershipMayChange();

  Bus& bus_;
  AccelModel model_;
  uint8_t chipId_;
  uint8_t idPortValue_;
  uint16_t windowSegment_ = 0;
  uint32_t windowBytes_ = 0;
  std::unordered_map<uint16_t, uint16_t> roles_;
  uint16_t boardEnablePort_ = 0;  // the port that takes the enable write in setup mode

  VideoMemory vram_;
  BitBltEngine blitter_;

  // The VGA register files, each behind its index port.
  struct Vga {
    std::array<uint8_t, 32> seq{};
    std::array<uint8_t, 64> crtc{};
    std::array<uint8_t, 64> gr{};
    std::array<uint8_t, 32> attr{};
    uint8_t seqIndex = 0, crtcIndex = 0, gcIndex = 0, attrIndex = 0;
    bool attrExpectsData = false;
    uint8_t misc = 0, feature = 0, inputStatus = 0;
  };
  struct Dac {
    uint8_t mask = 0xFF;
    uint8_t hidden = 0;
    int maskReads = 0;  // consecutive reads of the pixel mask; four open the hidden DAC
    uint8_t writeIndex = 0, readIndex = 0;
    int writeComponent = 0, readComponent = 0;
    bool reading = false;
    std::array<std::array<uint8_t, 3>, 256> palette{};
  };
  // The ports around the chip: the board's setup and control, the machine's own.
  struct System {
    uint8_t boardSetup = 0, videoEnable = 0, builtInSetup = 0, control = 0;
    uint8_t idRegister42 = 0, idRegister57 = 0x80;
    uint8_t faaIndex = 0;
    std::array<uint8_t, 256> fabRegisters{};
    std::array<uint8_t, 128> flipFlops6A{1};  // flip-flop 0: the PC-98's own graphics output is on
    std::array<uint8_t, 8> flipFlops68{};
  };
  Vga vga_;
  Dac dac_;
  System system_;

  bool owned_ = false;
  bool screenChanged_ = false;
};

}  // namespace kinema::machine
