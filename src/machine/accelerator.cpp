#include "machine/accelerator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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
constexpr uint8_t kVideoEnableBit = 0x01;     // the enable port: the chip answers
constexpr uint8_t kControlDisplayBit = 0x01;  // the board's control latch: its output is shown
constexpr uint8_t kPc98GraphicsFlipFlop = 0;  // 0x6A: the PC-98's own graphics output

constexpr uint8_t kCrChipId = 0x27;
constexpr uint8_t kCrAttrToggle = 0x24;  // bit 7: the attribute controller expects data
constexpr uint8_t kCrAttrIndex = 0x26;
constexpr uint8_t kCrProtect = 0x11;     // bit 7 write-protects CR00 to CR07
constexpr uint8_t kCrProtectBit = 0x80;
constexpr uint8_t kCrOverflow = 0x07;    // bit 4 stays writable under the protection
constexpr uint8_t kCrOverflowWritable = 0x10;
constexpr uint8_t kCrVerticalDisplayEnd = 0x12;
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
}

void Accelerator::Reset() {
  vga_ = {};
  dac_ = {};
  system_ = {};
  vram_.Reset();
  blitter_.Reset();
  owned_ = false;
  screenChanged_ = false;
  Remap();
}

void Accelerator::MapRole(uint16_t port, uint16_t role) {
  roles_[port] = role;
  bus_.MapPort(port, this);
}

bool Accelerator::ChipAnswers() const {
  if (model_ == AccelModel::BuiltIn) return true;
  if (!isBoard()) return false;
  return (system_.boardSetup & kSubsystemEnableBit) != 0 && (system_.boardSetup & kSetupModeBit) == 0 &&
         (system_.videoEnable & kVideoEnableBit) != 0;
}

bool Accelerator::ownsDisplay() const {
  if (model_ == AccelModel::BuiltIn) {
    return system_.flipFlops6A[kBuiltInShownFlipFlop] != 0 && system_.fabRegisters[kBuiltInControlRegister] != 0;
  }
  return isBoard() && ChipAnswers() && (system_.control & kControlDisplayBit) != 0 &&
         system_.flipFlops6A[kPc98GraphicsFlipFlop] == 0;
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
  if (role != kDacMask) dac_.maskReads = 0;
  if (role >= kVgaFirst) return ChipAnswers() ? VgaIn(role) : 0xFF;
  switch (role) {
    case kBoardSetup: return system_.boardSetup;
    case kVideoEnable: return system_.videoEnable;
    case kBuiltInSetup: return system_.builtInSetup;
    case kControl:
    case kControlAlt: return system_.control;
    case kIdSignature: return 0xC2;
    case kIdRegister42: return system_.idRegister42;
    case kIdRegister57: return system_.idRegister57;
    case kFaa: return system_.faaIndex;
    case kFab: return system_.faaIndex == 0 ? idPortValue_ : system_.fabRegisters[system_.faaIndex];
    default: return 0xFF;  // the flip-flop ports are write-only
  }
}

void Accelerator::Out(uint16_t port, uint8_t value) {
  auto found = roles_.find(port);
  if (found == roles_.end()) return;
  const uint16_t role = found->second;
  if (role != kDacMask) dac_.maskReads = 0;
  if (isBoard() && port == boardEnablePort_ && (system_.boardSetup & kSetupModeBit) != 0) {
    system_.videoEnable = value;
    OwnershipMayChange();
    return;
  }
  if (role >= kVgaFirst) {
    if (ChipAnswers()) VgaOut(role, value);
    return;
  }
  switch (role) {
    case kBoardSetup: system_.boardSetup = value; break;
    case kVideoEnable:
      if (model_ == AccelModel::BuiltIn) system_.videoEnable = value;
      break;
    case kBuiltInSetup: system_.builtInSetup = value; break;
    case kControl:
    case kControlAlt: system_.control = value; break;
    case kIdRegister42: system_.idRegister42 = value; break;
    case kIdRegister57: system_.idRegister57 = value; break;
    case kFaa: system_.faaIndex = value; break;
    case kFab:
      if (system_.faaIndex != 0) system_.fabRegisters[system_.faaIndex] = value;
      break;
    case kFlipFlop68: system_.flipFlops68[(value >> 1) & 7] = value & 1; break;
    case kFlipFlop6A: system_.flipFlops6A[(value >> 1) & 0x7F] = value & 1; break;
    default: break;
  }
  OwnershipMayChange();
}

uint8_t Accelerator::VgaIn(uint16_t role) {
  switch (role) {
    case kAttr: return vga_.attrIndex;
    case kAttrRead: return vga_.attr[vga_.attrIndex & kAttrIndexMask];
    case kSeqIndex: return vga_.seqIndex;
    case kSeqData: return vga_.seq[vga_.seqIndex];
    case kDacMask:
      if (dac_.maskReads >= 4) return dac_.hidden;
      ++dac_.maskReads;
      return dac_.mask;
    case kDacReadIndex: return dac_.reading ? 0x03 : 0x00;
    case kDacWriteIndex: return dac_.writeIndex;
    case kDacData: {
      uint8_t value = dac_.palette[dac_.readIndex][dac_.readComponent];
      if (++dac_.readComponent == 3) {
        dac_.readComponent = 0;
        ++dac_.readIndex;
      }
      return value;
    }
    case kFeatureRead: return vga_.feature;
    case kMiscRead: return vga_.misc;
    case kGcIndex: return vga_.gcIndex;
    case kGcData: return vga_.gcIndex == BitBltEngine::kStatusIndex ? blitter_.ReadStatus(vga_.gr[vga_.gcIndex]) : vga_.gr[vga_.gcIndex];
    case kCrtcIndex: return vga_.crtcIndex;
    case kCrtcData:
      if (vga_.crtcIndex == kCrChipId) return chipId_;
      if (vga_.crtcIndex == kCrAttrToggle) return vga_.attrExpectsData ? 0x80 : 0x00;
      if (vga_.crtcIndex == kCrAttrIndex) return vga_.attrIndex;
      return vga_.crtc[vga_.crtcIndex];
    case kInputStatus:
      vga_.attrExpectsData = false;
      vga_.inputStatus ^= 0x09;  // display enable and vertical retrace take turns, so polls end
      return vga_.inputStatus;
    default: return 0xFF;
  }
}

void Accelerator::VgaOut(uint16_t role, uint8_t value) {
  switch (role) {
    case kAttr:
      if (vga_.attrExpectsData) vga_.attr[vga_.attrIndex & kAttrIndexMask] = value;
      else vga_.attrIndex = value & 0x3F;
      vga_.attrExpectsData = !vga_.attrExpectsData;
      break;
    case kMiscWrite: vga_.misc = value; break;
    case kSeqIndex: vga_.seqIndex = value & kSeqIndexMask; break;
    case kSeqData: vga_.seq[vga_.seqIndex] = value; break;
    case kDacMask:
      if (dac_.maskReads >= 4) dac_.hidden = value;
      else dac_.mask = value;
      dac_.maskReads = 0;
      screenChanged_ = true;
      break;
    case kDacReadIndex:
      dac_.readIndex = value;
      dac_.readComponent = 0;
      dac_.reading = true;
      break;
    case kDacWriteIndex:
      dac_.writeIndex = value;
      dac_.writeComponent = 0;
      dac_.reading = false;
      break;
    case kDacData:
      dac_.palette[dac_.writeIndex][dac_.writeComponent] = value & 0x3F;
      if (++dac_.writeComponent == 3) {
        dac_.writeComponent = 0;
        ++dac_.writeIndex;
      }
      screenChanged_ = true;
      break;
    case kGcIndex: vga_.gcIndex = value & kGrIndexMask; break;
    case kGcData: WriteGraphics(vga_.gcIndex, value); break;
    case kCrtcIndex: vga_.crtcIndex = value & kCrtcIndexMask; break;
    case kCrtcData:
      if (vga_.crtcIndex == kCrChipId || vga_.crtcIndex == kCrAttrToggle || vga_.crtcIndex == kCrAttrIndex) break;  // read-only
      if ((vga_.crtc[kCrProtect] & kCrProtectBit) != 0 && vga_.crtcIndex <= kCrOverflow) {
        if (vga_.crtcIndex == kCrOverflow) {
          vga_.crtc[kCrOverflow] =
              static_cast<uint8_t>((vga_.crtc[kCrOverflow] & ~kCrOverflowWritable) | (value & kCrOverflowWritable));
        }
        break;
      }
      vga_.crtc[vga_.crtcIndex] = value;
      screenChanged_ = true;
      break;
    case kInputStatus: vga_.feature = value; break;
    default: break;
  }
}

void Accelerator::WriteGraphics(uint8_t index, uint8_t value) {
  if (index == BitBltEngine::kStatusIndex) {
    vga_.gr[index] = value & static_cast<uint8_t>(~BitBltEngine::kStartBit);
    if ((value & BitBltEngine::kStartBit) != 0) {
      if (vram_.Sync()) screenChanged_ = true;
      if (blitter_.Start(BitBltEngine::Operation::Of(vga_.gr), vram_.bytes())) screenChanged_ = true;
      vram_.Reload();
    }
    return;
  }
  vga_.gr[index] = value;
  if (index == kGrWindow0 || index == kGrWindow1 || index == kGrWindowControl) Remap();
}

// GR9 (and GRA for the second window) name the block of video memory shown
// at the window's start, in 16 KB or 4 KB steps as GRB bit 5 says.
void Accelerator::Remap() {
  const uint8_t control = vga_.gr[kGrWindowControl];
  const int64_t granularity = (control & kGrb16kGranularity) ? 16384 : 4096;
  VideoMemory::SlotBases bases;
  if (control & kGrbDualWindow) {
    bases = {vga_.gr[kGrWindow0] * granularity, vga_.gr[kGrWindow1] * granularity, VideoMemory::kUnmapped,
             VideoMemory::kUnmapped};
  } else {
    for (int slot = 0; slot < VideoMemory::kSlots; ++slot) {
      bases[slot] = vga_.gr[kGrWindow0] * granularity + slot * int64_t{VideoMemory::kSlotBytes};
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
  const uint8_t overflow = vga_.crtc[kCrOverflow];
  uint32_t displayEnd = vga_.crtc[kCrVerticalDisplayEnd] | ((overflow & 0x02u) << 7) | ((overflow & 0x40u) << 3);
  return displayEnd + 1 == 480 ? 480 : 400;
}

namespace {
// A 5:5:5 pixel as 8-bit red | green << 8 | blue << 16 is the OR of what its
// low and its high byte give (an expansion of OR-ed bits is the OR of their
// expansions): two small tables that stay in the cache, for the screen is
// converted once a frame.
uint32_t RgbOf555(uint32_t pixel) {
  return uint32_t{Expand5((pixel >> 10) & 31)} | uint32_t{Expand5((pixel >> 5) & 31)} << 8 |
         uint32_t{Expand5(pixel & 31)} << 16;
}
const std::array<uint32_t, 256> kRgbOfLowByte = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t low = 0; low < table.size(); ++low) table[low] = RgbOf555(low);
  return table;
}();
const std::array<uint32_t, 128> kRgbOfHighByte = [] {
  std::array<uint32_t, 128> table{};
  for (uint32_t high = 0; high < table.size(); ++high) table[high] = RgbOf555(high << 8);
  return table;
}();

#if defined(__GNUC__) && defined(__x86_64__)
// Eight 5:5:5 pixels a step into 24 RGB bytes: the fields expanded in 16-bit
// lanes, red and green as one byte pair a lane and blue alone, then shuffled
// into place. Whole steps only, up to the first that holds a palette pixel
// (bit 15 set, in the mixed mode); returns the pixels done.
__attribute__((target("ssse3"))) int ConvertLine555Ssse3(const uint8_t* line, uint8_t* out, int width, bool mixed) {
  const __m128i five = _mm_set1_epi16(31);
  // Byte j of the 24 is pixel j / 3's red, green or blue: from the red-green
  // lanes (bytes 2p, 2p + 1) or the blue ones (byte 2p); 0x80 leaves a zero.
  const __m128i redGreenLow = _mm_setr_epi8(0, 1, -128, 2, 3, -128, 4, 5, -128, 6, 7, -128, 8, 9, -128, 10);
  const __m128i blueLow = _mm_setr_epi8(-128, -128, 0, -128, -128, 2, -128, -128, 4, -128, -128, 6, -128, -128, 8,
                                        -128);
  const __m128i redGreenHigh = _mm_setr_epi8(11, -128, 12, 13, -128, 14, 15, -128, -128, -128, -128, -128, -128, -128,
                                             -128, -128);
  const __m128i blueHigh = _mm_setr_epi8(-128, 10, -128, -128, 12, -128, -128, 14, -128, -128, -128, -128, -128, -128,
                                         -128, -128);
  auto expand = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); };
  int x = 0;
  for (; x + 8 <= width; x += 8, out += 24) {
    const __m128i pixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 2 * x));
    if (mixed && (_mm_movemask_epi8(pixel) & 0xAAAA) != 0) break;
    const __m128i red = expand(_mm_and_si128(_mm_srli_epi16(pixel, 10), five));
    const __m128i green = expand(_mm_and_si128(_mm_srli_epi16(pixel, 5), five));
    const __m128i blue = expand(_mm_and_si128(pixel, five));
    const __m128i redGreen = _mm_or_si128(red, _mm_slli_epi16(green, 8));
    const __m128i low = _mm_or_si128(_mm_shuffle_epi8(redGreen, redGreenLow), _mm_shuffle_epi8(blue, blueLow));
    const __m128i high = _mm_or_si128(_mm_shuffle_epi8(redGreen, redGreenHigh), _mm_shuffle_epi8(blue, blueHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), high);
  }
  return x;
}

// Asked once, at start-up, before any screen is converted.
bool HostHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
const bool hostHasSsse3 = HostHasSsse3();

int ConvertLine555Wide(const uint8_t* line, uint8_t* out, int width, bool mixed) {
  return hostHasSsse3 ? ConvertLine555Ssse3(line, out, width, mixed) : 0;
}
#else
int ConvertLine555Wide(const uint8_t*, uint8_t*, int, bool) { return 0; }
#endif
}  // namespace

ScreenImage Accelerator::Screen() {
  ScreenImage image;
  Screen(image);
  return image;
}

// A pixel's three bytes are stored as one 4-byte word whose last byte the
// next pixel overwrites; a line's last pixel is stored byte by byte.
void Accelerator::Screen(ScreenImage& image) {
  static_assert(std::endian::native == std::endian::little, "a word's bytes are red, green, blue in order");
  if (vram_.Sync()) screenChanged_ = true;
  image.width = kScreenWidth;
  image.height = owned_ ? screenHeight() : 400;
  const size_t bytes = static_cast<size_t>(image.width) * image.height * 3;
  if (!owned_) {
    image.rgb.assign(bytes, 0);
    return;
  }
  image.rgb.resize(bytes);  // every byte is written below
  // Bit 15 set in the mixed mode: the palette entry of the low byte.
  std::array<uint32_t, 256> paletteRgb;
  const bool mixed = dac_.hidden == kHiddenDacMixed;
  if (mixed) {
    for (uint32_t i = 0; i < paletteRgb.size(); ++i) {
      const auto& entry = dac_.palette[i & dac_.mask];
      paletteRgb[i] = uint32_t{Expand6(entry[0])} | uint32_t{Expand6(entry[1])} << 8 | uint32_t{Expand6(entry[2])} << 16;
    }
  }
  auto rgbOf = [&](const uint8_t* at) {
    return mixed && (at[1] & 0x80) != 0 ? paletteRgb[at[0]] : kRgbOfLowByte[at[0]] | kRgbOfHighByte[at[1] & 0x7F];
  };
  // The sizes in locals: the byte stores below could otherwise be image.width.
  const int width = image.width, height = image.height;
  uint8_t* out = image.rgb.data();
  const uint8_t* memory = vram_.bytes().data();  // 480 lines of 1,280 bytes lie inside the smallest memory
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = memory + y * kScreenPitch;
    // Wide steps where they can go, eight pixels one by one where they stop;
    // all short of the line's last pixel, which a 4-byte store would pass.
    for (int x = 0; x + 1 < width;) {
      const int done = ConvertLine555Wide(line + 2 * x, out, width - 1 - x, mixed);
      x += done;
      out += 3 * done;
      for (const int end = std::min(x + 8, width - 1); x < end; ++x, out += 3) {
        const uint32_t rgb = rgbOf(line + 2 * x);
        std::memcpy(out, &rgb, 4);
      }
    }
    const uint32_t last = rgbOf(line + 2 * (width - 1));
    out[0] = static_cast<uint8_t>(last);
    out[1] = static_cast<uint8_t>(last >> 8);
    out[2] = static_cast<uint8_t>(last >> 16);
    out += 3;
  }
}

}  // namespace kinema::machine
