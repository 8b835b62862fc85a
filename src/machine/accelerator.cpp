#include "machine/accelerator.h"

#include <array>

namespace kinema::machine {

namespace {
constexpr uint16_t kVgaFirst = 0x3C0;
constexpr uint16_t kVgaLast = 0x3DF;
constexpr uint8_t kDefaultChipId = 0xA0;
constexpr uint8_t kEcho98ChipId = 0x98;

// VGA roles.
constexpr uint16_t kAttr = 0x3C0, kAttrRead = 0x3C1, kMiscWrite = 0x3C2, kSeqIndex = 0x3C4, kSeqData = 0x3C5,
                   kDacMask = 0x3C6, kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9,
                   kFeatureRead = 0x3CA, kMiscRead = 0x3CC, kGcIndex = 0x3CE, kGcData = 0x3CF, kCrtcIndex = 0x3D4,
                   kCrtcData = 0x3D5, kInputStatus = 0x3DA;

// 0x46E8: bit 4 puts the board into setup mode, bit 3 enables its video.
constexpr uint8_t kSetupModeBit = 0x10;
constexpr uint8_t kSubsystemEnableBit = 0x08;

constexpr uint8_t kCrChipId = 0x27;
constexpr uint8_t kCrAttrToggle = 0x24;  // bit 7: the attribute controller expects data
constexpr uint8_t kCrAttrIndex = 0x26;
constexpr uint8_t kCrProtect = 0x11;     // bit 7 write-protects CR00 to CR07
constexpr uint8_t kGrWindow0 = 0x09, kGrWindow1 = 0x0A, kGrWindowControl = 0x0B;
constexpr uint8_t kGrbDualWindow = 0x01, kGrb16kGranularity = 0x20;

constexpr uint8_t kBuiltInShownFlipFlop = 0x47;  // 0x6A: 0x8F sets, 0x8E clears
constexpr uint8_t kBuiltInControlRegister = 3;   // behind 0xFAA/0xFAB
constexpr uint8_t kHiddenDacMixed = 0xF0;        // 5:5:5, bit 15 picks a palette entry

constexpr int kScreenWidth = 640;
constexpr uint32_t kScreenPitch = 1280;
static_assert(480 * kScreenPitch <= (1u << 20), "the visible screen fits in the smallest video memory");

uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Expand6(uint8_t d) { return static_cast<uint8_t>((d << 2) | (d >> 4)); }
}  // namespace

Accelerator::Accelerator(Bus& bus, const Setup& setup)
    : bus_(bus),
      model_(setup.model),
      chipId_(model_ == AccelModel::Echo98 && setup.chipId == kDefaultChipId ? kEcho98ChipId : setup.chipId),
      idPortValue_(setup.idPortValue),
      vram_(uint32_t{setup.vramMegabytes} << 20) {
  flipFlops6A_[0] = 1;  // the PC-98's own graphics output is on at power-on
  const uint16_t b = setup.boardBase;
  switch (model_) {
    case AccelModel::BuiltIn:
      for (uint16_t i = 0; i < 16; ++i) {
        MapRole(0x0CA0 + i, kVgaFirst + i);
        MapRole(0x0DA0 + i, kVgaFirst + 0x10 + i);
      }
      MapRole(0x0904, kBuiltInSetup);
      MapRole(0xFF82, kVideoEnable);
      windowSegment_ = kBuiltInSegment;
      windowBytes_ = VideoMemory::kSlots * VideoMemory::kSlotBytes;
      break;
    case AccelModel::Echo:
    case AccelModel::Echo98:
    case AccelModel::Id:
      for (uint16_t p = kVgaFirst; p <= kVgaLast; ++p) MapRole(static_cast<uint16_t>(0x40E0 + (p - kVgaFirst) * 0x100 + b), p);
      MapRole(0x40E1 + b, kControl);
      if (model_ == AccelModel::Id) {
        MapRole(0x51E1 + b, kIdSignature);
        MapRole(0x42E1 + b, kIdRegister42);
        MapRole(0x57E1 + b, kIdRegister57);
      }
      boardEnablePort_ = static_cast<uint16_t>(0x42E0 + b);  // also the misc output register
      break;
    case AccelModel::LowPort:
      for (uint16_t p = kVgaFirst; p <= kVgaLast; ++p) MapRole(static_cast<uint16_t>(0x0F40 + (p - kVgaFirst) + b), p);
      MapRole(0x0F5C + b, kControl);
      MapRole(0x0F5D + b, kControlAlt);
      MapRole(0x0D02 + b, kVideoEnable);
      boardEnablePort_ = static_cast<uint16_t>(0x0D02 + b);
      break;
    case AccelModel::None:
      break;
  }
  if (isBoard()) {
    MapRole(0x46E8, kBoardSetup);  // wins over a DAC mask port at base 8
    windowSegment_ = kBoardSegment;
    windowBytes_ = 2 * VideoMemory::kSlotBytes;
  }
  MapRole(0x0FAA, kFaa);
  MapRole(0x0FAB, kFab);
  MapRole(0x0068, kFlipFlop68);
  MapRole(0x006A, kFlipFlop6A);
  Remap();
}

void Accelerator::MapRole(uint16_t port, uint16_t role) {
  roles_[port] = role;
  bus_.MapPort(port, this);
}

bool Accelerator::ChipAnswers() const {
  if (model_ == AccelModel::BuiltIn) return true;
  if (!isBoard()) return false;
  return (boardSetup_ & kSubsystemEnableBit) != 0 && (boardSetup_ & kSetupModeBit) == 0 && (videoEnable_ & 1) != 0;
}

bool Accelerator::ownsDisplay() const {
  if (model_ == AccelModel::BuiltIn) {
    return flipFlops6A_[kBuiltInShownFlipFlop] != 0 && fabRegisters_[kBuiltInControlRegister] != 0;
  }
  return isBoard() && ChipAnswers() && (control_ & 1) != 0 && flipFlops6A_[0] == 0;
}

void Accelerator::OwnershipMayChange() {
  bool now = ownsDisplay();
  if (now != owned_) {
    owned_ = now;
    screenChanged_ = true;
  }
}

uint8_t Accelerator::In(uint16_t port) {
  auto found = roles_.find(port);
  if (found == roles_.end()) return 0xFF;
  const uint16_t role = found->second;
  if (role != kDacMask) maskReads_ = 0;
  if (role >= kVgaFirst) return ChipAnswers() ? VgaIn(role) : 0xFF;
  switch (role) {
    case kBoardSetup: return boardSetup_;
    case kVideoEnable: return videoEnable_;
    case kBuiltInSetup: return builtInSetup_;
    case kControl:
    case kControlAlt: return control_;
    case kIdSignature: return 0xC2;
    case kIdRegister42: return idRegister42_;
    case kIdRegister57: return idRegister57_;
    case kFaa: return faaIndex_;
    case kFab: return faaIndex_ == 0 ? idPortValue_ : fabRegisters_[faaIndex_];
    default: return 0xFF;  // the flip-flop ports are write-only
  }
}

void Accelerator::Out(uint16_t port, uint8_t value) {
  auto found = roles_.find(port);
  if (found == roles_.end()) return;
  const uint16_t role = found->second;
  if (role != kDacMask) maskReads_ = 0;
  if (isBoard() && port == boardEnablePort_ && (boardSetup_ & kSetupModeBit) != 0) {
    videoEnable_ = value;
    OwnershipMayChange();
    return;
  }
  if (role >= kVgaFirst) {
    if (ChipAnswers()) VgaOut(role, value);
    return;
  }
  switch (role) {
    case kBoardSetup: boardSetup_ = value; break;
    case kVideoEnable:
      if (model_ == AccelModel::BuiltIn) videoEnable_ = value;
      break;
    case kBuiltInSetup: builtInSetup_ = value; break;
    case kControl:
    case kControlAlt: control_ = value; break;
    case kIdRegister42: idRegister42_ = value; break;
    case kIdRegister57: idRegister57_ = value; break;
    case kFaa: faaIndex_ = value; break;
    case kFab:
      if (faaIndex_ != 0) fabRegisters_[faaIndex_] = value;
      break;
    case kFlipFlop68: flipFlops68_[(value >> 1) & 7] = value & 1; break;
    case kFlipFlop6A: flipFlops6A_[(value >> 1) & 0x7F] = value & 1; break;
    default: break;
  }
  OwnershipMayChange();
}

uint8_t Accelerator::VgaIn(uint16_t role) {
  switch (role) {
    case kAttr: return attrIndex_;
    case kAttrRead: return attr_[attrIndex_ & kAttrIndexMask];
    case kSeqIndex: return seqIndex_;
    case kSeqData: return seq_[seqIndex_];
    case kDacMask:
      if (maskReads_ >= 4) return hiddenDac_;
      ++maskReads_;
      return dacMask_;
    case kDacReadIndex: return dacReading_ ? 0x03 : 0x00;
    case kDacWriteIndex: return dacWriteIndex_;
    case kDacData: {
      uint8_t value = palette_[dacReadIndex_][dacReadComponent_];
      if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;
      }
      return value;
    }
    case kFeatureRead: return feature_;
    case kMiscRead: return misc_;
    case kGcIndex: return gcIndex_;
    case kGcData: return gcIndex_ == BitBltEngine::kStatusIndex ? blitter_.ReadStatus(gr_[gcIndex_]) : gr_[gcIndex_];
    case kCrtcIndex: return crtcIndex_;
    case kCrtcData:
      if (crtcIndex_ == kCrChipId) return chipId_;
      if (crtcIndex_ == kCrAttrToggle) return attrExpectsData_ ? 0x80 : 0x00;
      if (crtcIndex_ == kCrAttrIndex) return attrIndex_;
      return crtc_[crtcIndex_];
    case kInputStatus:
      attrExpectsData_ = false;
      inputStatus_ ^= 0x09;  // display enable and vertical retrace take turns, so polls end
      return inputStatus_;
    default: return 0xFF;
  }
}

void Accelerator::VgaOut(uint16_t role, uint8_t value) {
  switch (role) {
    case kAttr:
      if (attrExpectsData_) attr_[attrIndex_ & kAttrIndexMask] = value;
      else attrIndex_ = value & 0x3F;
      attrExpectsData_ = !attrExpectsData_;
      break;
    case kMiscWrite: misc_ = value; break;
    case kSeqIndex: seqIndex_ = value & kSeqIndexMask; break;
    case kSeqData: seq_[seqIndex_] = value; break;
    case kDacMask:
      if (maskReads_ >= 4) hiddenDac_ = value;
      else dacMask_ = value;
      maskReads_ = 0;
      screenChanged_ = true;
      break;
    case kDacReadIndex:
      dacReadIndex_ = value;
      dacReadComponent_ = 0;
      dacReading_ = true;
      break;
    case kDacWriteIndex:
      dacWriteIndex_ = value;
      dacWriteComponent_ = 0;
      dacReading_ = false;
      break;
    case kDacData:
      palette_[dacWriteIndex_][dacWriteComponent_] = value & 0x3F;
      if (++dacWriteComponent_ == 3) {
        dacWriteComponent_ = 0;
        ++dacWriteIndex_;
      }
      screenChanged_ = true;
      break;
    case kGcIndex: gcIndex_ = value & kGrIndexMask; break;
    case kGcData: WriteGraphics(gcIndex_, value); break;
    case kCrtcIndex: crtcIndex_ = value & kCrtcIndexMask; break;
    case kCrtcData:
      if (crtcIndex_ == kCrChipId || crtcIndex_ == kCrAttrToggle || crtcIndex_ == kCrAttrIndex) break;  // read-only
      if ((crtc_[kCrProtect] & 0x80) != 0 && crtcIndex_ <= 7) {
        if (crtcIndex_ == 7) crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
        break;
      }
      crtc_[crtcIndex_] = value;
      screenChanged_ = true;
      break;
    case kInputStatus: feature_ = value; break;
    default: break;
  }
}

void Accelerator::WriteGraphics(uint8_t index, uint8_t value) {
  if (index == BitBltEngine::kStatusIndex) {
    gr_[index] = value & static_cast<uint8_t>(~BitBltEngine::kStartBit);
    if ((value & BitBltEngine::kStartBit) != 0) {
      if (vram_.Sync()) screenChanged_ = true;
      if (blitter_.Start(gr_, vram_.bytes())) screenChanged_ = true;
      vram_.Reload();
    }
    return;
  }
  gr_[index] = value;
  if (index == kGrWindow0 || index == kGrWindow1 || index == kGrWindowControl) Remap();
}

// GR9 (and GRA for the second window) name the block of video memory shown
// at the window's start, in 16 KB or 4 KB steps as GRB bit 5 says.
void Accelerator::Remap() {
  const uint8_t control = gr_[kGrWindowControl];
  const int64_t granularity = (control & kGrb16kGranularity) ? 16384 : 4096;
  VideoMemory::SlotBases bases;
  if (control & kGrbDualWindow) {
    bases = {gr_[kGrWindow0] * granularity, gr_[kGrWindow1] * granularity, VideoMemory::kUnmapped,
             VideoMemory::kUnmapped};
  } else {
    for (int slot = 0; slot < VideoMemory::kSlots; ++slot) {
      bases[slot] = gr_[kGrWindow0] * granularity + slot * int64_t{VideoMemory::kSlotBytes};
    }
  }
  if (vram_.Map(bases)) screenChanged_ = true;
}

VramWindow Accelerator::Window(uint16_t segment) {
  if (windowSegment_ == 0 || segment != windowSegment_) return {};
  return {vram_.window(), windowBytes_};
}

bool Accelerator::TakeScreenChanged() {
  if (vram_.Sync()) screenChanged_ = true;
  bool changed = screenChanged_;
  screenChanged_ = false;
  return changed;
}

// Vertical display end (CR12 with bit 8 in CR07 bit 1 and bit 9 in CR07 bit 6)
// counts the visible lines less one.
uint16_t Accelerator::screenHeight() const {
  uint32_t displayEnd = crtc_[0x12] | ((crtc_[7] & 0x02u) << 7) | ((crtc_[7] & 0x40u) << 3);
  return displayEnd + 1 == 480 ? 480 : 400;
}

namespace {
// Every 5:5:5 pixel as 8-bit red | green << 8 | blue << 16: the screen is
// converted once a frame, and a table is quicker than three expansions.
const std::array<uint32_t, 32768> kRgbOf555 = [] {
  std::array<uint32_t, 32768> table{};
  for (uint32_t pixel = 0; pixel < table.size(); ++pixel) {
    table[pixel] = uint32_t{Expand5((pixel >> 10) & 31)} | uint32_t{Expand5((pixel >> 5) & 31)} << 8 |
                   uint32_t{Expand5(pixel & 31)} << 16;
  }
  return table;
}();
}  // namespace

ScreenImage Accelerator::Screen() {
  if (vram_.Sync()) screenChanged_ = true;
  ScreenImage image;
  image.width = kScreenWidth;
  image.height = owned_ ? screenHeight() : 400;
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  if (!owned_) return image;
  const bool mixed = hiddenDac_ == kHiddenDacMixed;
  uint8_t* out = image.rgb.data();
  const uint8_t* memory = vram_.bytes().data();  // 480 lines of 1,280 bytes lie inside the smallest memory
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* line = memory + y * kScreenPitch;
    for (int x = 0; x < image.width; ++x, out += 3) {
      uint32_t pixel = line[2 * x] | (uint32_t{line[2 * x + 1]} << 8);
      if (mixed && (pixel & 0x8000) != 0) {
        const auto& entry = palette_[(pixel & 0xFF) & dacMask_];
        out[0] = Expand6(entry[0]);
        out[1] = Expand6(entry[1]);
        out[2] = Expand6(entry[2]);
      } else {
        const uint32_t rgb = kRgbOf555[pixel & 0x7FFF];
        out[0] = static_cast<uint8_t>(rgb);
        out[1] = static_cast<uint8_t>(rgb >> 8);
        out[2] = static_cast<uint8_t>(rgb >> 16);
      }
    }
  }
  return image;
}

}  // namespace kinema::machine
