/*
 * Opens a disk image and lists, finds and opens the files in it. DiskImage::Open picks a container
 * reader by extension or signature, which reduces the image to a Disk: the bare bytes plus
 * whatever shape the header gives. FindVolumes then looks in those bytes for ISO 9660 and FAT
 * volumes, and Files and Find go through the folders of the volumes kept in volumes_. An ImageFile
 * carries its volume's index and its entry, so OpenFile needs no second search. Broken puts the
 * image's name before the messages of the steps below it.
 */
#include "film/disk_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "film/cp932.h"

namespace kinema::film {

namespace {

// The value is put together byte by byte, so neither the host's byte order nor the alignment of p
// matters: D0 04 gives 0x04D0.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The upper half is cast before the shift, since a half of 0x8000 or more would overflow the int
// it is promoted to.
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// The most files and folders one image's walk goes through, and how deep.
constexpr size_t kEntriesMost = 200000;
constexpr int kDepthMost = 32;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string ExtensionOf(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder's name, so A.B/FILE has no extension. The
  // result keeps its dot.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return Lower(name.substr(dot));
}

// ASCII letters folded to upper case, outside the second bytes of Shift-JIS
// characters when `sjis`.
std::string Fold(std::string_view text, bool sjis) {
  // A trail byte can have the value of an ASCII letter: folding the second byte of 83 62 (ッ) would
  // give 83 42 (ィ), another character.
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<uint8_t>(out[i]);
    if (sjis && IsCp932Lead(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    }
  }
  return out;
}

// What a container gives: the disk inside it and what its header knows of
// the disk's shape (0 where it knows nothing).
struct Disk {
  SourcePtr bytes;
  uint32_t sectorBytes = 0, heads = 0, sectorsPerTrack = 0;
  // Set for FDI and D88; FindVolumes then looks for no partition table.
  bool floppy = false;
};

// HDI and FDI: eight little-endian words (reserved, type, header size, data
// size, sector size, sectors, heads, cylinders), the disk after the header.
Result<Disk> OpenHdi(const SourcePtr& file, const char* kind) {
  uint8_t h[32];
  if (!file->ReadAt(0, h, sizeof h)) return Error::Input(std::string("it ends inside its ") + kind + " header");
  // The fields are widened to 64 bits so that the product of the shape cannot wrap; the largest
  // shape let through gives about 8.7 TB.
  const uint64_t header = U32(h + 8), data = U32(h + 12), sector = U32(h + 16);
  const uint64_t sectors = U32(h + 20), heads = U32(h + 24), cylinders = U32(h + 28);
  // This check must come before the length check, whose message subtracts the header size from the
  // file's size.
  if (header < 32 || header > file->Size()) return Error::Input(std::string("its ") + kind + " header size is out of range");
  if (sector != 256 && sector != 512 && sector != 1024 && sector != 2048) {
    return Error::Input(std::string("its ") + kind + " header gives sectors of " + std::to_string(sector) + " bytes");
  }
  if (sectors == 0 || heads == 0 || cylinders == 0 || sectors > 255 || heads > 255 || cylinders > 65535) {
    return Error::Input(std::string("its ") + kind + " header gives a disk shape out of range");
  }
  // A data size of 0 leaves the length to the shape: 77 cylinders, 2 heads and 8 sectors of 1,024
  // bytes give 1,261,568.
  const uint64_t bytes = data != 0 ? data : cylinders * heads * sectors * sector;
  if (!Inside(header, bytes, file->Size())) {
    return Error::Input("the image is cut short: its " + std::string(kind) + " header gives " + std::to_string(bytes) +
                        " bytes of disk, " + std::to_string(file->Size() - header) + " are there");
  }
  Disk disk;
  disk.bytes = std::make_shared<SliceSource>(file, header, bytes);
  disk.sectorBytes = static_cast<uint32_t>(sector);
  disk.heads = static_cast<uint32_t>(heads);
  disk.sectorsPerTrack = static_cast<uint32_t>(sectors);
  disk.floppy = std::string(kind) == "FDI";
  return disk;
}

// NHD: "T98HDDIMAGE.R0", a comment, then the header size, cylinders, heads,
// sectors and sector size.
Result<Disk> OpenNhd(const SourcePtr& file) {
  uint8_t h[0x120];
  // The 15 bytes compared take in the zero that ends the 14-character signature.
  if (!file->ReadAt(0, h, sizeof h) || std::memcmp(h, "T98HDDIMAGE.R0", 15) != 0) {
    return Error::Input("it does not begin as an NHD image does");
  }
  const uint64_t header = U32(h + 0x110), cylinders = U32(h + 0x114);
  const uint64_t heads = U16(h + 0x118), sectors = U16(h + 0x11A), sector = U16(h + 0x11C);
  if (header < sizeof h || header > file->Size() || header > 0x7FFFFFFF) return Error::Input("its NHD header size is out of range");
  if (sector != 256 && sector != 512 && sector != 1024 && sector != 2048) {
    return Error::Input("its NHD header gives sectors of " + std::to_string(sector) + " bytes");
  }
  if (sectors == 0 || heads == 0 || cylinders == 0 || sectors > 255 || heads > 255 || cylinders > 65535) {
    return Error::Input("its NHD header gives a disk shape out of range");
  }
  const uint64_t bytes = cylinders * heads * sectors * sector;
  if (!Inside(header, bytes, file->Size())) {
    return Error::Input("the image is cut short: its NHD header gives " + std::to_string(bytes) + " bytes of disk, " +
                        std::to_string(file->Size() - header) + " are there");
  }
  Disk disk;
  disk.bytes = std::make_shared<SliceSource>(file, header, bytes);
  disk.sectorBytes = static_cast<uint32_t>(sector);
  disk.heads = static_cast<uint32_t>(heads);
  disk.sectorsPerTrack = static_cast<uint32_t>(sectors);
  return disk;
}

// D88: a 0x2B0-byte header (name, protection, media, disk size, 164 track
// offsets), then tracks of sectors, each behind a 16-byte header (C, H, R,
// N, the track's sector count, density, deletion, status, data size). The
// disk is the tracks in order, each track's sectors by their number R.
Result<Disk> OpenD88(const SourcePtr& file) {
  uint8_t h[0x2B0];
  if (!file->ReadAt(0, h, sizeof h)) return Error::Input("it ends inside its D88 header");
  const uint64_t diskBytes = U32(h + 0x1C);
  // 0x2A0 is where a header with 160 track offsets ends (0x20 + 4 * 160), so no smaller disk size
  // is accepted.
  if (diskBytes < sizeof h - 16) return Error::Input("its D88 header gives a disk size out of range");
  if (diskBytes > file->Size()) {
    return Error::Input("the image is cut short: its D88 header gives " + std::to_string(diskBytes) + " bytes, " +
                        std::to_string(file->Size()) + " are there");
  }
  // A table of 160 tracks ends where the first track begins.
  size_t tracks = 164;
  for (size_t t = 0; t < 164; ++t) {
    const uint32_t at = U32(h + 0x20 + 4 * t);
    // An offset of 0x2A0 gives (0x2A0 - 0x20) / 4 = 160, so the four words behind the table,
    // already track data, are not taken for offsets.
    if (at != 0 && at >= 0x20 && at < 0x2B0) tracks = std::min<size_t>(tracks, (at - 0x20) / 4);
  }
  // The disk's size is in the list as the end of the last track, so the search for a greater
  // offset below finds one for a track inside the disk. Unused tracks add zeros, which sort first
  // and end no track.
  std::vector<uint64_t> starts = {diskBytes};
  for (size_t t = 0; t < tracks; ++t) starts.push_back(U32(h + 0x20 + 4 * t));
  std::sort(starts.begin(), starts.end());
  std::vector<PieceSource::Piece> pieces;
  uint64_t total = 0;
  uint32_t firstSize = 0, perTrack = 0;
  for (size_t t = 0; t < tracks; ++t) {
    uint64_t at = U32(h + 0x20 + 4 * t);
    if (at == 0) continue;
    const std::string track = "track " + std::to_string(t);
    if (at < 0x20 + 4 * tracks || at >= diskBytes) return Error::Input("its D88 " + track + " lies outside the disk");
    struct Sector {
      uint8_t r;
      uint64_t at;
      uint32_t size;
    };
    std::vector<Sector> sectors;
    // A track ends where the next begins.
    const uint64_t end = *std::upper_bound(starts.begin(), starts.end(), at);
    // The count is known only from the first sector's header: 1 lets the loop begin, and the pass
    // with k == 0 replaces it.
    uint32_t count = 1;
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t s[16];
      if (!Inside(at, 16, end) || !file->ReadAt(at, s, sizeof s)) {
        return Error::Input("its D88 " + track + " runs past the end of the disk");
      }
      if (k == 0) {
        count = U16(s + 4);
        if (count == 0 || count > 255) return Error::Input("its D88 " + track + " gives " + std::to_string(count) + " sectors");
      }
      const uint32_t size = U16(s + 14);
      if (size == 0) return Error::Input("its D88 " + track + " holds a sector of 0 bytes");
      if (!Inside(at + 16, size, end)) return Error::Input("a sector of its D88 " + track + " runs past the end of its track");
      sectors.push_back({s[2], at + 16, size});
      at += 16 + uint64_t{size};
    }
    // Sectors may be stored interleaved: numbers 1, 3, 2 become 1, 2, 3. Sectors with equal
    // numbers keep their order in the file.
    std::stable_sort(sectors.begin(), sectors.end(), [](const Sector& a, const Sector& b) { return a.r < b.r; });
    for (const Sector& s : sectors) {
      pieces.push_back({s.at, s.size});
      total += s.size;
    }
    // The first track present gives the shape for the whole disk; the pieces themselves keep their
    // own sizes.
    if (firstSize == 0) {
      firstSize = sectors[0].size;
      perTrack = count;
    }
  }
  if (pieces.empty()) return Error::Input("its D88 disk holds no track");
  Disk disk;
  disk.bytes = std::make_shared<PieceSource>(file, pieces, total);
  disk.sectorBytes = firstSize;
  disk.heads = 2;
  disk.sectorsPerTrack = perTrack;
  disk.floppy = true;
  return disk;
}

// BIN/CUE: the first data track's file and mode.
Result<Disk> OpenCue(const SourcePtr& file, const DiskImage::SiblingOpener& sibling) {
  if (file->Size() > 65536) return Error::Input("its CUE sheet is too large");
  std::string text(file->Size(), '\0');
  if (!file->ReadAt(0, text.data(), text.size())) return Error::Input("its CUE sheet cannot be read");
  std::string data;
  uint32_t stride = 0, skip = 0;
  size_t at = 0;
  // Reading stops at the first track with a known data mode, so the data file is the one named by
  // the last FILE line before it. Audio tracks match no mode and are passed over.
  while (at < text.size() && stride == 0) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line = line.substr(start);
    // Commands are matched in upper case, while the file name is cut from the unfolded line and
    // keeps its case.
    const std::string upper = Fold(line, false);
    if (upper.rfind("FILE ", 0) == 0) {
      const size_t open = line.find('"'), close = line.rfind('"');
      // A quoted name may hold spaces; an unquoted one ends at the next space.
      data = open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1)
                                                        : line.substr(5, line.find(' ', 5) - 5);
    } else if (upper.rfind("TRACK ", 0) == 0) {
      // In a raw sector the 2,048 data bytes follow 12 sync and 4 header bytes in mode 1, and 8
      // subheader bytes more in mode 2, hence 16 and 24.
      if (upper.find("MODE1/2048") != std::string::npos) stride = 2048, skip = 0;
      else if (upper.find("MODE1/2352") != std::string::npos) stride = 2352, skip = 16;
      else if (upper.find("MODE2/2352") != std::string::npos) stride = 2352, skip = 24;
    }
  }
  if (stride == 0 || data.empty()) return Error::Input("its CUE sheet names no data track");
  if (!sibling) return Error::Input("its CUE sheet's data file " + data + " cannot be reached");
  auto bin = sibling(data);
  if (!bin) return bin.error();
  Disk disk;
  const SourcePtr& bytes = *bin;
  // A 2,048-byte track is bare data already. For raw sectors the division drops a partial sector
  // at the end.
  disk.bytes = stride == 2048 ? bytes
                              : std::make_shared<StrideSource>(bytes, 0, stride, skip, 2048, bytes->Size() / stride);
  disk.sectorBytes = 2048;
  return disk;
}

// A raw CD: 2,352-byte sectors that begin with the sync pattern.
SourcePtr RawCd(const SourcePtr& bytes) {
  static const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  uint8_t head[16];
  // Sector 16, where the descriptors of an ISO 9660 volume begin, is looked at when sector 0 does
  // not show the pattern.
  for (uint64_t sector : {uint64_t{0}, uint64_t{16}}) {
    if (!bytes->ReadAt(sector * 2352, head, sizeof head) || std::memcmp(head, kSync, 12) != 0) continue;
    // Byte 15 is the sector's mode. With a mode other than 1 or 2 the result is null, and
    // FindVolumes takes the bytes as they stand.
    const uint32_t skip = head[15] == 1 ? 16 : head[15] == 2 ? 24 : 0;
    if (skip == 0) return nullptr;
    return std::make_shared<StrideSource>(bytes, 0, 2352, skip, 2048, bytes->Size() / 2352);
  }
  return nullptr;
}

// The boot sector of a PC-98 2HD floppy formatted without one (1,232 sectors
// of 1,024 bytes).
std::array<uint8_t, 512> Floppy2hdBootSector() {
  // These fields put the root folder after 1 + 2 * 2 = 5 sectors. Its 192 entries of 32 bytes fill
  // 6 more, so the files' data begins at sector 11. The bytes not set here stay 0.
  std::array<uint8_t, 512> b{};
  b[11] = 0x00, b[12] = 0x04;  // 1,024 bytes a sector
  b[13] = 1;                   // a sector a cluster
  b[14] = 1;                   // one reserved sector
  b[16] = 2;                   // two FATs
  b[17] = 192;                 // root entries
  b[19] = 0xD0, b[20] = 0x04;  // 1,232 sectors
  b[21] = 0xFE;
  b[22] = 2;  // sectors a FAT
  return b;
}

// A FAT or ISO 9660 file system at the start of `bytes`: null when neither.
Result<VolumePtr> ProbeFileSystem(const SourcePtr& bytes) {
  auto iso = ProbeIso(bytes);
  // A probe ends in an error, a null or a volume. Only the null goes on to the FAT probe.
  if (!iso || *iso) return iso;
  return ProbeFat(bytes);
}

// The partitions of a hard disk: the PC-98 table in the second sector
// (16 entries of 32 bytes: boot and system bytes, the IPL's and the
// partition's start and end as sector, head and zero-based cylinder, a
// name), else the PC/AT table at the end of the first sector.
Status FindPartitions(const Disk& disk, std::vector<VolumePtr>& volumes) {
  const uint64_t size = disk.bytes->Size();
  // The PC-98 table. Without a header that gives the disk's shape, the
  // shapes that PC-98 disks had are tried, each known by the boot sector
  // found where it puts the partition.
  std::vector<uint32_t> sectorSizes = {disk.sectorBytes};
  // The table lies one sector in, so the sector size also decides where it is read.
  if (disk.sectorBytes == 0) sectorSizes = {512, 256, 1024, 2048};
  struct Shape {
    uint32_t heads, sectors;
  };
  std::vector<Shape> shapes;
  if (disk.heads != 0) shapes.push_back({disk.heads, disk.sectorsPerTrack});
  if (disk.heads == 0) shapes = {{8, 17}, {8, 33}, {8, 32}, {16, 63}, {15, 17}, {4, 17}, {6, 17}, {16, 17}, {8, 25}};
  for (uint32_t sectorBytes : sectorSizes) {
    uint8_t table[512];
    if (!disk.bytes->ReadAt(sectorBytes, table, sizeof table)) continue;
    bool any = false;
    for (int e = 0; e < 16; ++e) {
      const uint8_t* p = table + 32 * e;
      if (p[0] == 0 && p[1] == 0) continue;
      const uint32_t startSector = p[8], startHead = p[9], startCylinder = U16(p + 10);
      const uint32_t endCylinder = U16(p + 14);
      if (endCylinder < startCylinder) continue;
      for (const Shape& shape : shapes) {
        // A shape without such a sector or head is ruled out: sector 20 cannot come from a disk of
        // 17 sectors a track.
        if (startSector >= shape.sectors || startHead >= shape.heads) continue;
        // With 512-byte sectors, cylinder 1, head 0, sector 0 lies 8 * 17 = 136 sectors in, at
        // byte 69,632, for the shape {8, 17}, but 264 sectors in for {8, 33}. The boot sector is
        // thus looked for in a different place for each.
        const uint64_t start = ((uint64_t{startCylinder} * shape.heads + startHead) * shape.sectors + startSector) *
                               sectorBytes;
        const std::string which = "partition " + std::to_string(e + 1);
        if (start >= size) {
          // A start past the end only disproves a guessed shape; with the shape from the header it
          // is an error.
          if (disk.heads == 0) continue;
          return Error::Input("its " + which + " begins past the end of the disk");
        }
        uint8_t boot[512];
        if (!disk.bytes->ReadAt(start, boot, sizeof boot) || !LooksLikeFat(boot)) continue;
        // The slice runs to the end of the disk; the entry's end cylinder serves only for the
        // check above.
        auto volume = ProbeFat(std::make_shared<SliceSource>(disk.bytes, start, size - start));
        if (!volume) return Error::Input("its " + which + ": " + volume.error().message());
        if (*volume) {
          volumes.push_back(std::move(*volume));
          any = true;
          break;
        }
      }
    }
    // The first sector size that yields a volume ends the search, so the PC/AT table is read only
    // when no PC-98 partition was found.
    if (any) return {};
  }
  // The PC/AT table.
  uint8_t first[512];
  // A missing signature is no error here: the list stays empty and the caller decides.
  if (!disk.bytes->ReadAt(0, first, sizeof first) || first[510] != 0x55 || first[511] != 0xAA) return {};
  const uint64_t sectorBytes = disk.sectorBytes != 0 ? disk.sectorBytes : 512;
  for (int e = 0; e < 4; ++e) {
    const uint8_t* p = first + 446 + 16 * e;
    const uint8_t type = p[4];
    // Type 0 is an unused entry, and 0x05, 0x0F and 0x85 are extended partitions, which hold
    // further tables instead of a file system. The boot flag of a real entry is 0 or 0x80.
    if (type == 0 || type == 0x05 || type == 0x0F || type == 0x85 || (p[0] != 0 && p[0] != 0x80)) continue;
    // The products are 64-bit, so high sector numbers do not wrap; a start of 63 gives byte
    // 32,256.
    const uint64_t start = U32(p + 8) * sectorBytes, length = U32(p + 12) * sectorBytes;
    const std::string which = "partition " + std::to_string(e + 1);
    if (!Inside(start, length, size)) return Error::Input("its " + which + " lies past the end of the disk");
    auto volume = ProbeFat(std::make_shared<SliceSource>(disk.bytes, start, length));
    if (!volume) return Error::Input("its " + which + ": " + volume.error().message());
    if (*volume) volumes.push_back(std::move(*volume));
  }
  return {};
}

// Looks from the outermost form inwards: a raw CD, a file system over the whole disk, partitions,
// and last a 2HD floppy without a usable boot sector. The first step that finds a volume ends the
// search, and an error from a probe ends it too. An empty list with no error means that nothing
// was recognised, which DiskImage::Open reports.
Status FindVolumes(const Disk& disk, std::vector<VolumePtr>& volumes) {
  if (SourcePtr raw = RawCd(disk.bytes)) {
    auto iso = ProbeIso(raw);
    if (!iso) return iso.error();
    if (*iso) {
      volumes.push_back(std::move(*iso));
      return {};
    }
  }
  auto whole = ProbeFileSystem(disk.bytes);
  if (!whole) return whole.error();
  if (*whole) {
    volumes.push_back(std::move(*whole));
    return {};
  }
  if (!disk.floppy) KINEMA_TRY(FindPartitions(disk, volumes));
  // Such a floppy is known by its size alone, 1,232 * 1,024 bytes, and its layout comes from the
  // boot sector built above.
  if (volumes.empty() && disk.bytes->Size() == 1261568) {
    const auto boot = Floppy2hdBootSector();
    auto volume = ProbeFat(disk.bytes, boot.data());
    if (!volume) return volume.error();
    if (*volume) volumes.push_back(std::move(*volume));
  }
  return {};
}

}  // namespace

const std::vector<ImageKindRow>& ImageKindRows() {
  // The macro turns the rows of the included list into initialisers, once, at the first call. A
  // kind listed there is accepted by IsImageName, but one with a container of its own also needs a
  // branch in DiskImage::Open.
  static const std::vector<ImageKindRow> rows = {
#define KINEMA_IMAGE_KIND(extension, mime, comment, offered) {extension, mime, comment, offered != 0},
#include "film/image_kind_rows.h"
#undef KINEMA_IMAGE_KIND
  };
  return rows;
}

bool IsImageName(std::string_view name) {
  const std::string ext = ExtensionOf(name);
  for (const ImageKindRow& row : ImageKindRows()) {
    // The extension compared still has its dot, so a row matches only if it is written with one.
    if (ext == Lower(row.extension)) return true;
  }
  return false;
}

Error DiskImage::Broken(const std::string& what) const { return Error::Input(name_ + ": " + what, name_); }

Result<std::unique_ptr<DiskImage>> DiskImage::Open(SourcePtr source, const std::string& name,
                                                   const SiblingOpener& sibling) {
  std::unique_ptr<DiskImage> image(new DiskImage());
  image->name_ = name;
  const std::string ext = ExtensionOf(name);
  Result<Disk> disk = Disk{};
  uint8_t head[16] = {};
  // The read is cut to the file's size; in a shorter file the rest of the head stays 0 and cannot
  // complete the signature.
  source->ReadAt(0, head, std::min<uint64_t>(sizeof head, source->Size()));
  if (ext == ".cue") {
    disk = OpenCue(source, sibling);
  } else if (ext == ".nhd" || std::memcmp(head, "T98HDDIMAGE.R0", 15) == 0) {
    // The signature counts before the extensions below, so an NHD image named .hdi is still opened
    // as NHD.
    disk = OpenNhd(source);
  } else if (ext == ".hdi") {
    disk = OpenHdi(source, "HDI");
  } else if (ext == ".fdi") {
    disk = OpenHdi(source, "FDI");
  } else if (ext == ".d88" || ext == ".d98" || ext == ".88d" || ext == ".d77") {
    disk = OpenD88(source);
  } else {
    // Other names are taken as a bare disk with no shape, which makes FindPartitions try its own
    // sizes and shapes.
    disk->bytes = source;
  }
  if (!disk) return image->Broken(disk.error().message());
  std::vector<VolumePtr> volumes;
  if (Status found = FindVolumes(*disk, volumes); !found) return image->Broken(found.error().message());
  if (volumes.empty()) return image->Broken("it holds no FAT or ISO 9660 file system that can be read");
  image->volumes_ = std::move(volumes);
  return image;
}

// Adds the files under one folder, going down depth first; a null folder is the root. The open
// list holds the keys of the folders from the root to this one, walked maps the key of each folder
// met in the volume to its path, and seen counts entries over the whole image.
Status DiskImage::Walk(size_t volume, const VolumeEntry* folder, const std::string& prefix, int depth,
                       std::vector<uint64_t>& open, std::map<uint64_t, std::string>& walked,
                       std::vector<ImageFile>& files, size_t& seen) {
  std::vector<VolumeEntry> entries;
  if (Status listed = volumes_[volume]->List(folder, entries); !listed) {
    return Broken((prefix.empty() ? "" : prefix + ": ") + listed.error().message());
  }
  // Sorting makes the listing independent of the order on the disk, with ASCII case ignored.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const VolumeEntry& a, const VolumeEntry& b) { return Fold(a.name, false) < Fold(b.name, false); });
  for (const VolumeEntry& entry : entries) {
    if (++seen > kEntriesMost) return Broken("it holds more than " + std::to_string(kEntriesMost) + " files and folders");
    const std::string path = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    if (!entry.folder) {
      files.push_back({path, entry.dosName, entry.size, volume, entry});
      continue;
    }
    // The folders still open are in walked as well, so this test must come first to tell a loop
    // from two paths to one folder.
    if (std::find(open.begin(), open.end(), entry.where) != open.end()) {
      return Broken("its folder " + path + " holds itself");
    }
    // Two folders are never one (a cross-linked disk): each is walked once.
    if (const auto [at, first] = walked.emplace(entry.where, path); !first) {
      return Broken("its folders " + at->second + " and " + path + " are one folder");
    }
    // The root is depth 0, so a folder at depth 32 is still entered and one at 33 is refused.
    if (depth + 1 > kDepthMost) return Broken("its folders lie more than " + std::to_string(kDepthMost) + " deep");
    open.push_back(entry.where);
    KINEMA_TRY(Walk(volume, &entry, path, depth + 1, open, walked, files, seen));
    open.pop_back();
  }
  return {};
}

Result<std::vector<ImageFile>> DiskImage::Files() {
  std::vector<ImageFile> files;
  size_t seen = 0;
  for (size_t v = 0; v < volumes_.size(); ++v) {
    // The root's key is put in beforehand, so a folder that leads back to the root is caught. Both
    // lists start anew for each volume, while the entry count runs on.
    std::vector<uint64_t> open = {volumes_[v]->RootKey()};
    std::map<uint64_t, std::string> walked = {{volumes_[v]->RootKey(), ""}};
    KINEMA_TRY(Walk(v, nullptr, "", 0, open, walked, files, seen));
  }
  return files;
}

bool SameName(std::string_view given, const VolumeEntry& entry) {
  // The given name is first compared as Shift-JIS bytes with the short name, then as UTF-8 with
  // the long one; bytes that are not valid UTF-8 are converted for that.
  if (Fold(given, true) == Fold(entry.dosName, true)) return true;
  const std::string utf8 = IsUtf8(given) ? std::string(given) : Cp932ToUtf8(given);
  return Fold(utf8, false) == Fold(entry.name, false);
}

Result<ImageFile> DiskImage::Find(std::string_view inner) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= inner.size()) {
    size_t end = inner.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = inner.size();
    // Empty parts are dropped, so /A//B names the same file as A/B.
    if (end > at) parts.emplace_back(inner.substr(at, end - at));
    at = end + 1;
  }
  if (parts.empty()) return Broken("no file is named inside it");
  // The volumes are tried in order, and the first that holds the whole path wins. A folder that
  // cannot be listed ends the search with an error.
  for (size_t v = 0; v < volumes_.size(); ++v) {
    std::vector<uint64_t> open = {volumes_[v]->RootKey()};
    VolumeEntry folder;
    bool inFolder = false;
    std::string path;
    for (size_t p = 0; p < parts.size(); ++p) {
      std::vector<VolumeEntry> entries;
      if (Status listed = volumes_[v]->List(inFolder ? &folder : nullptr, entries); !listed) {
        return Broken((path.empty() ? "" : path + ": ") + listed.error().message());
      }
      const bool last = p + 1 == parts.size();
      auto found = std::find_if(entries.begin(), entries.end(), [&](const VolumeEntry& entry) {
        // The last part must be a file and those before it folders, so a path that ends at a
        // folder is not found.
        return entry.folder != last && SameName(parts[p], entry);
      });
      if (found == entries.end()) break;
      path += (path.empty() ? "" : "/") + found->name;
      if (last) return ImageFile{path, found->dosName, found->size, v, *found};
      if (std::find(open.begin(), open.end(), found->where) != open.end()) {
        return Broken("its folder " + path + " holds itself");
      }
      // The list begins with the root, so its length is the depth of the folder about to be
      // entered; the limit is the same as in Walk.
      if (open.size() > kDepthMost) return Broken("its folders lie more than " + std::to_string(kDepthMost) + " deep");
      open.push_back(found->where);
      // The entry is copied because the list it was found in ends with this pass, and the next
      // pass hands the folder to List.
      folder = *found;
      inFolder = true;
    }
  }
  return Broken(std::string(inner) + " is not in it");
}

Result<SourcePtr> DiskImage::OpenFile(const ImageFile& file) {
  // The index is checked because the caller supplies the ImageFile; it has to come from Files or
  // Find of this same image.
  if (file.volume >= volumes_.size()) return Broken(file.path + " is not in it");
  auto opened = volumes_[file.volume]->Open(file.entry);
  if (!opened) return Broken(file.path + ": " + opened.error().message());
  return opened;
}

}  // namespace kinema::film
