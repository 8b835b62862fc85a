// ISO 9660 on 2,048-byte blocks: the primary volume's names (Rock Ridge's
// where the records carry them), or Joliet's UCS-2 names when the disc has
// Joliet and no Rock Ridge. Every extent is checked against the disc's end.
#include <cstring>

#include "film/cp932.h"
#include "film/image_volume.h"

namespace kinema::film {

namespace {

constexpr uint32_t kBlock = 2048;
// The most bytes one folder may hold.
constexpr uint64_t kIsoFolderMost = 16u << 20;

// Little-endian: 00 08 00 00 gives 2048. The top byte is widened to unsigned first, because
// shifting a byte of 0x80 or more by 24 would overflow an int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Lists folders by parsing their directory records and opens files as slices of the image. The
// constructor copies the root's block and length out of its 34-byte record, so that buffer need
// not outlive it. Prepare has to run before List for Rock Ridge names to be used; without it,
// rockRidge_ stays false and the plain names are shown.
class IsoVolume : public Volume {
 public:
  IsoVolume(SourcePtr blocks, const uint8_t* root, bool joliet)
      : blocks_(std::move(blocks)), rootBlock_(U32(root + 2)), rootBytes_(U32(root + 10)), joliet_(joliet) {}

  uint64_t RootKey() const override { return rootBlock_; }

  Status Prepare() {
    // Rock Ridge: the root's own record begins its system use with "SP".
    std::vector<uint8_t> bytes;
    KINEMA_TRY(ReadFolder(rootBlock_, rootBytes_, bytes));
    if (bytes.size() >= 34 && bytes[0] >= 34) {
      // The system use area follows the 33 fixed bytes and the name, with a pad byte after a name
      // of even length. The root's own name is one byte long, so its area starts at 33 + 1 + 0 =
      // 34.
      const size_t su = 33 + bytes[32] + ((bytes[32] & 1) == 0 ? 1 : 0);
      if (su + 7 <= bytes[0] && bytes[su] == 'S' && bytes[su + 1] == 'P' && bytes[su + 4] == 0xBE &&
          bytes[su + 5] == 0xEF) {
        rockRidge_ = true;
      }
    }
    return {};
  }
  bool rockRidge() const { return rockRidge_; }

  Status List(const VolumeEntry* folder, std::vector<VolumeEntry>& entries) override {
    std::vector<uint8_t> bytes;
    if (folder == nullptr) {
      KINEMA_TRY(ReadFolder(rootBlock_, rootBytes_, bytes));
    } else {
      KINEMA_TRY(ReadFolder(folder->where, folder->size, bytes));
    }
    for (size_t at = 0; at < bytes.size();) {
      const uint8_t length = bytes[at];
      if (length == 0) {  // records never cross a block: the rest of this one is empty
        // Moves to the next block boundary: from 2000 to 2048, from 4000 to 4096.
        at = (at / kBlock + 1) * kBlock;
        continue;
      }
      const uint8_t* r = bytes.data() + at;
      // 34 is the fixed 33 bytes plus a name of at least one byte. The last test keeps the name
      // inside its record, which the name reading below relies on.
      if (length < 34 || at + length > bytes.size() || 33u + r[32] > length) {
        return Error::Input("a folder of its ISO 9660 file system holds a broken record");
      }
      // Advances before the skips below, so that each `continue` moves on to the next record.
      at += length;
      const uint8_t nameLength = r[32];
      const uint8_t* name = r + 33;
      if (nameLength == 1 && (name[0] == 0 || name[0] == 1)) continue;  // the folder itself, its parent
      if ((r[25] & 0x80) != 0) continue;                                // a file in several extents
      VolumeEntry entry;
      entry.folder = (r[25] & 0x02) != 0;
      entry.where = U32(r + 2);
      entry.size = U32(r + 10);
      std::string plain;
      if (joliet_) {
        std::vector<uint16_t> units;
        // Joliet units are big-endian, unlike the numbers read by U32: 00 41 is "A". An odd last
        // byte is dropped.
        for (size_t k = 0; k + 1 < nameLength; k += 2) units.push_back(static_cast<uint16_t>(name[k] << 8 | name[k + 1]));
        plain = StripVersion(Utf16ToUtf8(units.data(), units.size()), entry.folder);
        entry.name = plain;
        // A name that CP932 cannot express keeps its UTF-8 bytes as the DOS name, so the field is
        // still filled.
        if (!Utf8ToCp932(plain, entry.dosName)) entry.dosName = plain;
      } else {
        plain = StripVersion(std::string(reinterpret_cast<const char*>(name), nameLength), entry.folder);
        entry.dosName = plain;
        entry.name = Cp932ToUtf8(plain);
        if (rockRidge_) {
          const size_t su = 33 + nameLength + ((nameLength & 1) == 0 ? 1 : 0);
          // A record may end without the pad byte: a name of 8 puts the area at 42, past the end
          // of a 41-byte record. The area then counts as empty, which also keeps the subtraction
          // from wrapping.
          std::string alternate = RockRidgeName(r + su, su <= length ? length - su : 0);
          // Only the shown name changes; dosName keeps the ISO name. A record without a usable NM
          // entry keeps the plain name.
          if (!alternate.empty()) entry.name = alternate;
        }
      }
      if (entry.name.empty()) continue;
      entries.push_back(std::move(entry));
    }
    return {};
  }

  Result<SourcePtr> Open(const VolumeEntry& file) override {
    if (!Inside(file.where * kBlock, file.size, blocks_->Size())) {
      return Error::Input("a file's extent lies past the end of its ISO 9660 file system");
    }
    // The slice is given the shared block source, not this volume, so reading the file does not
    // depend on the volume object.
    return SourcePtr(std::make_shared<SliceSource>(blocks_, file.where * kBlock, file.size));
  }

 private:
  Status ReadFolder(uint64_t block, uint64_t size, std::vector<uint8_t>& bytes) {
    // Checked before the resize, since the 32-bit length in a broken record could otherwise ask
    // for almost 4 GiB of memory.
    if (size > kIsoFolderMost) return Error::Input("a folder of its ISO 9660 file system is too large");
    if (!Inside(block * kBlock, size, blocks_->Size())) {
      return Error::Input("a folder's extent lies past the end of its ISO 9660 file system");
    }
    bytes.resize(size);
    if (!blocks_->ReadAt(block * kBlock, bytes.data(), bytes.size())) return Error::Input("the image is cut short");
    return {};
  }

  // "A.VDT;1" is A.VDT; a name without an extension keeps no dot.
  static std::string StripVersion(std::string name, bool folder) {
    if (folder) return name;
    const size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos) name.resize(semicolon);
    // Removing the version can leave a bare dot: "README.;1" becomes "README." and then "README".
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
  }

  // The NM entries of a record's system use area (in its record only).
  static std::string RockRidgeName(const uint8_t* su, size_t bytes) {
    std::string name;
    for (size_t at = 0; at + 4 <= bytes;) {
      const uint8_t length = su[at + 2];
      // An entry shorter than its 4-byte head would stall the loop at length 0, and one that runs
      // past the area would be read beyond it; either ends the walk, keeping the name gathered so
      // far.
      if (length < 4 || at + length > bytes) break;
      if (su[at] == 'N' && su[at + 1] == 'M' && length >= 5) {
        const uint8_t flags = su[at + 4];
        // A long name may be split over several NM entries, so the parts are appended. Flag bits
        // 0x02 and 0x04 mark the folder itself and its parent, which carry no name. An entry of
        // length 10 adds 5 bytes.
        if ((flags & 0x06) == 0) name.append(reinterpret_cast<const char*>(su + at + 5), length - 5u);
      }
      at += length;
    }
    return IsUtf8(name) ? name : Cp932ToUtf8(name);
  }

  SourcePtr blocks_;
  uint64_t rootBlock_, rootBytes_;
  bool joliet_;
  bool rockRidge_ = false;
};

}  // namespace

Result<VolumePtr> ProbeIso(const SourcePtr& blocks) {
  uint8_t d[kBlock];
  // The first descriptor lies at byte 16 * 2048 = 32768. Failing here returns a null volume,
  // meaning that this is not ISO 9660; once the signature has matched, broken fields are reported
  // as errors instead.
  if (!blocks->ReadAt(16 * kBlock, d, 8) || d[0] != 1 || std::memcmp(d + 1, "CD001", 5) != 0) return VolumePtr{};
  uint8_t primary[kBlock] = {};
  bool havePrimary = false, joliet = false;
  uint8_t jolietRoot[34] = {};
  // The descriptors up to the terminator; a disc has a handful.
  for (uint64_t block = 16; block < 16 + 64; ++block) {
    if (!blocks->ReadAt(block * kBlock, d, kBlock)) return Error::Input("the image is cut short in its volume descriptors");
    if (std::memcmp(d + 1, "CD001", 5) != 0) return Error::Input("its ISO 9660 volume descriptors are broken");
    if (d[0] == 255) break;
    // The first primary descriptor is kept and later ones are ignored, whereas a later Joliet
    // descriptor replaces an earlier one.
    if (d[0] == 1 && !havePrimary) {
      std::memcpy(primary, d, kBlock);
      havePrimary = true;
    } else if (d[0] == 2 && d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E')) {
      // The three escape sequences "%/@", "%/C" and "%/E" mark the UCS-2 levels of Joliet. Only
      // the root record is needed from this descriptor.
      joliet = true;
      std::memcpy(jolietRoot, d + 156, sizeof jolietRoot);
    }
  }
  if (!havePrimary) return VolumePtr{};
  const uint32_t blockBytes = primary[128] | (primary[129] << 8);
  if (blockBytes != kBlock) return Error::Input("its ISO 9660 file system has blocks of " + std::to_string(blockBytes) + " bytes");
  const uint64_t volumeBlocks = U32(primary + 80);
  // Catches a truncated image at opening rather than at some later read: 1000 blocks need
  // 2,048,000 bytes.
  if (volumeBlocks * kBlock > blocks->Size()) {
    return Error::Input("the image is cut short: its ISO 9660 file system needs " + std::to_string(volumeBlocks * kBlock) +
                        " bytes, " + std::to_string(blocks->Size()) + " are there");
  }
  auto plain = std::make_unique<IsoVolume>(blocks, primary + 156, false);
  // Whether Rock Ridge is present is known only after the root folder has been read, so the
  // primary volume is prepared before choosing. An unreadable primary root is therefore an error
  // even on a disc with Joliet.
  KINEMA_TRY(plain->Prepare());
  if (plain->rockRidge() || !joliet) return VolumePtr(std::move(plain));
  // Needs no Prepare: List takes its Joliet branch, which never looks at rockRidge_.
  auto wide = std::make_unique<IsoVolume>(blocks, jolietRoot, true);
  return VolumePtr(std::move(wide));
}

}  // namespace kinema::film
