// FAT12, FAT16 and FAT32, as MS-DOS and NEC's FORMAT wrote them (logical
// sectors of 256 to 4,096 bytes, 8.3 names in Shift-JIS, long names where
// Windows left them). A file's cluster chain is followed once, when it is
// opened, and kept as runs of neighbouring clusters.
#include <algorithm>
#include <array>
#include <cstring>

#include "film/cp932.h"
#include "film/image_volume.h"

namespace kinema::film {

namespace {

// Reads a little-endian value byte by byte, so fields at odd offsets, such as the one at byte 11
// of a boot sector, need no alignment.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The most runs one file's chain may be kept as (16 bytes each).
constexpr size_t kRunsMost = 1 << 18;

struct Layout {
  uint32_t sectorBytes = 0, clusterBytes = 0;
  uint64_t fatOffset = 0, fatBytes = 0, rootOffset = 0, dataOffset = 0, volumeBytes = 0;
  uint32_t rootEntries = 0, clusters = 0, rootCluster = 0;
  int bits = 0;
};

// The boot sector's parameters, each within what a FAT file system can have.
bool ReadLayout(const uint8_t* b, Layout& l, std::string& fault) {
  // There are three outcomes: false means the sector does not describe a FAT file system, true
  // with a fault means it does but cannot be used, and true with no fault means the layout is
  // complete. Callers must look at both.
  const uint32_t bps = U16(b + 11), spc = b[13], reserved = U16(b + 14), fats = b[16];
  const uint32_t rootEntries = U16(b + 17), media = b[21];
  if (bps < 256 || bps > 4096 || !PowerOfTwo(bps) || !PowerOfTwo(spc) || reserved == 0 || fats == 0 || fats > 4 ||
      media < 0xF0) {
    return false;
  }
  const uint64_t total = U16(b + 19) != 0 ? U16(b + 19) : U32(b + 32);
  const uint64_t fatSectors = U16(b + 22) != 0 ? U16(b + 22) : U32(b + 36);
  // A zero 16-bit FAT size marks FAT32, whose size is in the 32-bit field instead. FAT32 keeps its
  // root folder in a cluster chain, so a count of fixed root entries rules it out.
  const bool fat32 = U16(b + 22) == 0;
  if (total == 0 || fatSectors == 0 || (fat32 && rootEntries != 0)) return false;
  l.sectorBytes = bps;
  l.clusterBytes = bps * spc;
  if (l.clusterBytes > 65536) return false;
  // The root folder is rounded up to whole sectors. With 1,024-byte sectors, 1 reserved, 2 FATs of
  // 2 sectors, 192 root entries and 1,232 sectors in all, the root takes 6 sectors, data begins at
  // sector 11, and 1,221 one-sector clusters make it FAT12.
  const uint64_t rootSectors = (rootEntries * 32ull + bps - 1) / bps;
  const uint64_t dataSector = reserved + fats * fatSectors + rootSectors;
  if (dataSector >= total) {
    fault = "its FAT file system ends before its data area begins";
    return true;
  }
  l.fatOffset = uint64_t{reserved} * bps;
  l.fatBytes = fatSectors * bps;
  l.rootOffset = l.fatOffset + fats * l.fatBytes;
  l.rootEntries = rootEntries;
  l.dataOffset = dataSector * bps;
  l.volumeBytes = total * bps;
  const uint64_t clusters = (total - dataSector) / spc;
  if (fat32) {
    l.bits = 32;
    l.rootCluster = U32(b + 44);
  } else {
    // The cluster count alone decides between 12 and 16 bits; the type text in a boot sector is
    // not consulted.
    l.bits = clusters < 4085 ? 12 : 16;
    if (clusters >= 65525) {
      fault = "its FAT16 file system has more clusters than FAT16 can number";
      return true;
    }
  }
  const uint64_t entries = l.fatBytes * 8 / static_cast<uint64_t>(l.bits);
  // The upper limit keeps the highest cluster number, clusters + 1, at 0x0FFFFFF6 at most, below
  // the bad-cluster and end marks.
  if (clusters == 0 || clusters > 0x0FFFFFF5ull) {
    fault = "its FAT file system's cluster count is out of range";
    return true;
  }
  // Clusters are numbered from 2, so the FAT needs two entries more than there are clusters. Next
  // relies on this: an entry for a cluster that passed InRange lies inside the FAT.
  if (entries < clusters + 2) {
    fault = "its FAT is too small for the clusters of its file system";
    return true;
  }
  l.clusters = static_cast<uint32_t>(clusters);
  if (fat32 && (l.rootCluster < 2 || l.rootCluster > l.clusters + 1)) {
    fault = "its FAT32 root folder's cluster lies outside the disk";
    return true;
  }
  return true;
}

// Reads one volume whose layout has already been checked. List and Open both turn a first cluster
// into runs through the chain walkers, which ask Next for each link, and a PieceSource then
// presents those runs as one stream.
class FatVolume : public Volume {
 public:
  FatVolume(SourcePtr source, const Layout& layout) : source_(std::move(source)), l_(layout) {}

  // Cluster numbers start at 2, so 0 for the fixed root of FAT12 and FAT16 cannot equal the first
  // cluster of a folder.
  uint64_t RootKey() const override { return l_.bits == 32 ? l_.rootCluster : 0; }

  Status List(const VolumeEntry* folder, std::vector<VolumeEntry>& entries) override {
    std::vector<uint8_t> bytes;
    // The FAT12 and FAT16 root lies in its own area before the data and has no chain. Every other
    // folder, and the FAT32 root, is read through its clusters.
    if (folder == nullptr && l_.bits != 32) {
      bytes.resize(uint64_t{l_.rootEntries} * 32);
      if (!source_->ReadAt(l_.rootOffset, bytes.data(), bytes.size())) return Cut();
    } else {
      const uint32_t first = folder == nullptr ? l_.rootCluster : static_cast<uint32_t>(folder->where);
      std::vector<PieceSource::Piece> runs;
      KINEMA_TRY(FolderChain(first, runs));
      // A folder's entry carries no usable size, so the whole chain is read and Parse finds the
      // end by the zero marker.
      PieceSource chain(source_, runs, UINT64_MAX);
      bytes.resize(chain.Size());
      if (!chain.ReadAt(0, bytes.data(), bytes.size())) return Cut();
    }
    Parse(bytes, entries);
    return {};
  }

  Result<SourcePtr> Open(const VolumeEntry& file) override {
    std::vector<PieceSource::Piece> runs;
    // An empty file has no clusters to follow. FileChain must not be called with size 0, because
    // its count of needed clusters would then never be met.
    if (file.size > 0) KINEMA_TRY(FileChain(static_cast<uint32_t>(file.where), file.size, runs));
    return SourcePtr(std::make_shared<PieceSource>(source_, runs, file.size));
  }

 private:
  static Error Broken(const std::string& what) { return Error::Input(what); }
  static Error Cut() { return Broken("the image is cut short inside its FAT file system"); }

  bool InRange(uint32_t cluster) const { return cluster >= 2 && cluster <= l_.clusters + 1; }
  bool IsEnd(uint32_t value) const {
    return value >= (l_.bits == 12 ? 0xFF8u : l_.bits == 16 ? 0xFFF8u : 0x0FFFFFF8u);
  }

  // The FAT's entry for `cluster`, read through a window of the first FAT.
  Result<uint32_t> Next(uint32_t cluster) {
    // A FAT12 entry takes one and a half bytes: cluster 3 starts at byte 4 and uses the high 12
    // bits of the two bytes there, cluster 2 starts at byte 3 and uses the low 12.
    const uint64_t at = l_.bits == 12 ? cluster + cluster / 2ull : uint64_t{cluster} * (l_.bits / 8);
    const uint64_t width = l_.bits == 32 ? 4 : 2;
    if (at < windowAt_ || at + width > windowAt_ + window_.size()) {
      windowAt_ = at & ~uint64_t{4095};
      // Four bytes beyond the 4,096 let an entry that begins at the window's last byte be read
      // whole. Near the end of the FAT the window is shorter.
      const uint64_t take = std::min<uint64_t>(4096 + 4, l_.fatBytes - windowAt_);
      window_.resize(static_cast<size_t>(take));
      if (!source_->ReadAt(l_.fatOffset + windowAt_, window_.data(), window_.size())) {
        // An emptied window makes the next call read again instead of using bytes from a failed
        // read.
        window_.clear();
        return Cut();
      }
      if (at + width > windowAt_ + window_.size()) return Broken("its FAT ends before a cluster's entry");
    }
    const uint8_t* p = window_.data() + (at - windowAt_);
    if (l_.bits == 12) return (cluster & 1) != 0 ? uint32_t{U16(p)} >> 4 : uint32_t{U16(p)} & 0xFFF;
    if (l_.bits == 16) return uint32_t{U16(p)};
    // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
    return U32(p) & 0x0FFFFFFF;
  }

  Status AddCluster(uint32_t cluster, std::vector<PieceSource::Piece>& runs) {
    const uint64_t at = l_.dataOffset + uint64_t{cluster - 2} * l_.clusterBytes;
    // A cluster that starts where the last run ends extends it. Clusters 5, 6, 9 become two runs,
    // one of two clusters and one of one, so an unbroken file costs a single run whatever its
    // size.
    if (!runs.empty() && runs.back().at + runs.back().length == at) {
      runs.back().length += l_.clusterBytes;
      return {};
    }
    if (runs.size() >= kRunsMost) return Broken("a file is scattered over too many pieces of the disk");
    runs.push_back({at, l_.clusterBytes});
    return {};
  }

  // A file's chain: exactly as many clusters as its size needs, then its end.
  Status FileChain(uint32_t first, uint64_t size, std::vector<PieceSource::Piece>& runs) {
    // Rounds up: 2,500 bytes in clusters of 1,024 need 3, so the entry of the third cluster must
    // be an end mark. This count also bounds the walk, so a looping chain cannot run on.
    const uint64_t need = (size + l_.clusterBytes - 1) / l_.clusterBytes;
    if (need > l_.clusters) return Broken("a file's size (" + std::to_string(size) + " bytes) is larger than its disk");
    if (!InRange(first)) return Broken("a file's first cluster lies outside the disk");
    uint32_t cluster = first;
    for (uint64_t i = 0;; ++i) {
      KINEMA_TRY(AddCluster(cluster, runs));
      auto next = Next(cluster);
      if (!next) return next.error();
      if (i + 1 == need) {
        if (!IsEnd(*next)) return Broken("a file's FAT chain loops or goes on past its size");
        return {};
      }
      if (IsEnd(*next)) return Broken("a file's FAT chain ends before its size");
      // This also stops at free entries (0) and bad-cluster marks, which are never valid cluster
      // numbers.
      if (!InRange(*next)) return Broken("a file's FAT chain leads outside the disk");
      cluster = *next;
    }
  }

  // A folder's chain, to its end, within the most a folder may hold.
  Status FolderChain(uint32_t first, std::vector<PieceSource::Piece>& runs) {
    if (!InRange(first)) return Broken("a folder's first cluster lies outside the disk");
    // With no size to check against, this limit is what ends a chain that loops.
    const uint64_t most = kFolderBytesMost / l_.clusterBytes + 1;
    uint32_t cluster = first;
    for (uint64_t i = 0;; ++i) {
      if (i >= most) return Broken("a folder's FAT chain loops or never ends");
      KINEMA_TRY(AddCluster(cluster, runs));
      auto next = Next(cluster);
      if (!next) return next.error();
      if (IsEnd(*next)) return {};
      if (!InRange(*next)) return Broken("a folder's FAT chain leads outside the disk");
      cluster = *next;
    }
  }

  void Parse(const std::vector<uint8_t>& bytes, std::vector<VolumeEntry>& entries) {
    std::array<uint16_t, 20 * 13> longName{};
    int longParts = 0, longSeen = 0;
    uint8_t longSum = 0;
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
      const uint8_t* e = bytes.data() + at;
      // A zero first byte means that no entry from here on was ever used, so whatever follows is
      // not parsed. 0xE5 marks a single deleted entry, and a long name before it is dropped.
      if (e[0] == 0) break;
      if (e[0] == 0xE5) {
        longParts = 0;
        continue;
      }
      const uint8_t attr = e[11];
      if ((attr & 0x3F) == 0x0F) {  // a piece of a long name, the last piece first
        const int seq = e[0] & 0x1F;
        if ((e[0] & 0x40) != 0) {
          longParts = seq;
          longSeen = 0;
          longSum = e[13];
          longName.fill(0xFFFF);
        }
        // Pieces must count down without a gap and share one checksum. A two-piece name arrives as
        // 0x42, then 0x01: the first sets longParts to 2, the second must be 2 - 1. Anything else
        // drops the long name, and the file keeps its 8.3 name. The limit of 20 also keeps the
        // writes inside longName.
        if (seq < 1 || seq > 20 || seq > longParts || e[13] != longSum || seq != longParts - longSeen) {
          longParts = 0;
          continue;
        }
        static const int kUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int k = 0; k < 13; ++k) longName[(seq - 1) * 13 + k] = U16(e + kUnits[k]);
        ++longSeen;
        continue;
      }
      const bool haveLong = longParts > 0 && longSeen == longParts;
      const int parts = longParts;
      longParts = 0;
      if ((attr & 0x08) != 0) continue;  // the volume label
      // The entries for the folder itself and its parent are left out, since following them would
      // lead back up the tree.
      if (e[0] == '.' && (e[1] == ' ' || e[1] == '.')) continue;
      uint8_t sum = 0;
      // The checksum covers the 11 name bytes as they are on disk, before the 0x05 substitution
      // and the trimming below. It ties a long name to its short entry.
      for (int k = 0; k < 11; ++k) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + e[k]);
      std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
      if (static_cast<uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);  // a lead byte 0xE5
      while (!base.empty() && base.back() == ' ') base.pop_back();
      while (!ext.empty() && ext.back() == ' ') ext.pop_back();
      VolumeEntry entry;
      entry.dosName = ext.empty() ? base : base + "." + ext;
      // Windows keeps an all-lower-case base or extension as a flag.
      auto lower = [](std::string s) {
        for (size_t i = 0; i < s.size(); ++i) {
          const auto c = static_cast<uint8_t>(s[i]);
          // The second byte of a two-byte character can have the value of an ASCII capital, and
          // changing it would give another character, so it is skipped.
          if (IsCp932Lead(c)) {
            ++i;
          } else if (c >= 'A' && c <= 'Z') {
            s[i] = static_cast<char>(c + 32);
          }
        }
        return s;
      };
      std::string shown = (e[12] & 0x08) != 0 ? lower(base) : base;
      if (!ext.empty()) shown += "." + ((e[12] & 0x10) != 0 ? lower(ext) : ext);
      entry.name = Cp932ToUtf8(shown);
      // A mismatch means the long name belongs to some other entry, so the short name stands. A
      // name that fills its last piece exactly has no terminator, hence the bound on units.
      if (haveLong && sum == longSum) {
        size_t units = 0;
        while (units < static_cast<size_t>(parts) * 13 && longName[units] != 0 && longName[units] != 0xFFFF) ++units;
        if (units > 0) entry.name = Utf16ToUtf8(longName.data(), units);
      }
      entry.folder = (attr & 0x10) != 0;
      entry.size = entry.folder ? 0 : U32(e + 28);
      // Only FAT32 keeps the high half of the first cluster at byte 20; on FAT12 and FAT16 those
      // bytes are not part of it.
      entry.where = U16(e + 26) | (l_.bits == 32 ? static_cast<uint32_t>(U16(e + 20)) << 16 : 0u);
      if (entry.dosName.empty()) continue;
      entries.push_back(std::move(entry));
    }
  }

  SourcePtr source_;
  Layout l_;
  std::vector<uint8_t> window_;
  // Far beyond any FAT offset, so the first call to Next loads the window.
  uint64_t windowAt_ = UINT64_MAX / 2;
};

}  // namespace

bool LooksLikeFat(const uint8_t* sector) {
  Layout layout;
  std::string fault;
  return ReadLayout(sector, layout, fault);
}

// An empty pointer means the volume is not FAT and another reader may be tried; an error means it
// is FAT but damaged or cut short. Without a boot sector from the caller, the first 512 bytes of
// the source are used.
Result<VolumePtr> ProbeFat(const SourcePtr& source, const uint8_t* bootSector) {
  uint8_t sector[512];
  if (bootSector != nullptr) {
    std::memcpy(sector, bootSector, sizeof sector);
  } else if (!source->ReadAt(0, sector, sizeof sector)) {
    return VolumePtr{};
  }
  Layout layout;
  std::string fault;
  if (!ReadLayout(sector, layout, fault)) return VolumePtr{};
  if (!fault.empty()) return Error::Input(fault);
  if (layout.volumeBytes > source->Size()) {
    return Error::Input("the image is cut short: its FAT file system needs " + std::to_string(layout.volumeBytes) +
                        " bytes, " + std::to_string(source->Size()) + " are there");
  }
  return VolumePtr(std::make_unique<FatVolume>(source, layout));
}

}  // namespace kinema::film
