/*
 * Builds disk and CD images as byte vectors for tests. MakeFat and MakeIso run external tools on
 * fixed file names in the caller's scratch directory and read the result back, so two calls must
 * not use one scratch directory at the same time. The other builders compute their bytes directly
 * and can be chained: a volume goes into Pc98Disk or MbrDisk, and a disk into a container given
 * the same geometry. PutU16 and PutU32 fill the little-endian fields of buffers that already have
 * their size.
 */
#include "support/disk_images.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kinema::testing {

namespace {

// Throws on a non-zero exit status. The command goes to the shell unquoted, so a scratch path with
// spaces would fall apart into several arguments.
void Shell(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// HDI and FDI share this 4,096-byte header and differ only in `type`. The disk follows it
// unchanged; its length is not checked against the geometry.
Bytes HdiLike(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders,
              uint32_t type) {
  Bytes image(4096, 0);
  PutU32(image, 4, type);
  PutU32(image, 8, 4096);
  PutU32(image, 12, static_cast<uint32_t>(disk.size()));
  PutU32(image, 16, sectorBytes);
  PutU32(image, 20, sectors);
  PutU32(image, 24, heads);
  PutU32(image, 28, cylinders);
  image.insert(image.end(), disk.begin(), disk.end());
  return image;
}

}  // namespace

// Overwrites two existing bytes and drops all but the low 16 bits of `value`. The vector does not
// grow, so at + 1 must lie inside it.
void PutU16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Low half first: 0x12345678 becomes 78 56 34 12.
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
  PutU16(bytes, at, value & 0xFFFF);
  PutU16(bytes, at + 2, value >> 16);
}

// An empty `find` gives npos, unlike std::string::find. A `from` past the last possible match also
// gives npos, as the loop never starts.
size_t Find(const Bytes& bytes, const std::string& find, size_t from) {
  if (find.empty() || bytes.size() < find.size()) return std::string::npos;
  for (size_t i = from; i + find.size() <= bytes.size(); ++i) {
    if (std::memcmp(bytes.data() + i, find.data(), find.size()) == 0) return i;
  }
  return std::string::npos;
}

Bytes MakeFat(const std::string& scratch, const std::string& options, int kib, const std::vector<FileInImage>& files) {
  const std::string image = scratch + "/fat.img";
  // mkfs.fat -C refuses to create a file that is already there.
  std::filesystem::remove(image);
  Shell("mkfs.fat -C " + options + " " + image + " " + std::to_string(kib));
  int n = 0;
  for (const FileInImage& file : files) {
    size_t slash = 0;
    // Makes each parent folder in turn: for "A/B/C.VPK" first "A", then "A/B".
    while ((slash = file.path.find('/', slash)) != std::string::npos) {
      // The result is ignored on purpose: an earlier file may have made the folder already. If the
      // folder is truly missing, the mcopy below fails and throws.
      std::system(("MTOOLS_NO_VFAT=0 mmd -D s -i " + image + " '::/" + file.path.substr(0, slash) + "' >/dev/null 2>&1").c_str());
      ++slash;
    }
    const std::string loose = scratch + "/loose" + std::to_string(n++);
    WriteFile(loose, file.bytes);
    Shell("mcopy -D o -i " + image + " " + loose + " '::/" + file.path + "'");
  }
  Bytes bytes = ReadAll(image);
  std::filesystem::remove(image);
  return bytes;
}

Bytes MakeIso(const std::string& scratch, const std::string& options, const std::vector<FileInImage>& files) {
  const std::string root = scratch + "/iso-root", image = scratch + "/cd.iso";
  // Files left from an earlier call would otherwise end up in this image.
  std::filesystem::remove_all(root);
  for (const FileInImage& file : files) {
    // file.path must be relative: an absolute path would replace the root here.
    const std::filesystem::path path = std::filesystem::path(root) / file.path;
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path.string(), file.bytes);
  }
  Shell("genisoimage -quiet " + options + " -o " + image + " " + root);
  Bytes bytes = ReadAll(image);
  std::filesystem::remove_all(root);
  std::filesystem::remove(image);
  return bytes;
}

Bytes Pc98Disk(const Bytes& volume, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders,
               uint32_t startCylinder) {
  // The first factor is widened so that the whole product is computed in 64 bits.
  Bytes disk(uint64_t{cylinders} * heads * sectors * sectorBytes, 0);
  disk[4] = 'I', disk[5] = 'P', disk[6] = 'L', disk[7] = '1';
  const size_t entry = sectorBytes;
  disk[entry] = 0xA0;      // bootable, MS-DOS
  disk[entry + 1] = 0xA1;  // active, FAT
  const uint64_t start = uint64_t{startCylinder} * heads * sectors * sectorBytes;
  const uint32_t endCylinder = static_cast<uint32_t>((start + volume.size()) / (uint64_t{heads} * sectors * sectorBytes));
  PutU16(disk, entry + 10, startCylinder);
  PutU16(disk, entry + 14, endCylinder);
  // Exactly 16 characters, padded with spaces; the terminating zero is not copied.
  std::memcpy(disk.data() + entry + 16, "MS-DOS 6.20     ", 16);
  // A volume too long for the disk is cut at the disk's end. The start must not lie beyond that
  // end, or the unsigned subtraction would wrap.
  std::copy(volume.begin(), volume.begin() + static_cast<long>(std::min<size_t>(volume.size(), disk.size() - start)),
            disk.begin() + static_cast<long>(start));
  return disk;
}

Bytes MbrDisk(const Bytes& volume, uint32_t startLba) {
  Bytes disk(uint64_t{startLba} * 512 + volume.size(), 0);
  // Byte 446 begins the first of the MBR's four partition entries: active flag, type 0x06 (FAT16),
  // first sector and sector count. The cylinder/head/sector fields stay zero, so a reader has to
  // use the sector numbers.
  disk[446] = 0x80;
  disk[446 + 4] = 0x06;
  PutU32(disk, 446 + 8, startLba);
  PutU32(disk, 446 + 12, static_cast<uint32_t>(volume.size() / 512));
  disk[510] = 0x55, disk[511] = 0xAA;
  // With startLba 63 the volume begins at byte 32,256.
  std::copy(volume.begin(), volume.end(), disk.begin() + static_cast<long>(startLba) * 512);
  return disk;
}

Bytes HdiImage(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders) {
  return HdiLike(disk, sectorBytes, heads, sectors, cylinders, 0);
}

Bytes FdiImage(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders) {
  return HdiLike(disk, sectorBytes, heads, sectors, cylinders, 0x90);
}

Bytes NhdImage(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders) {
  Bytes image(512, 0);
  // 15 bytes: the 14 characters and their terminating zero.
  std::memcpy(image.data(), "T98HDDIMAGE.R0", 15);
  PutU32(image, 0x110, 512);
  PutU32(image, 0x114, cylinders);
  PutU16(image, 0x118, heads);
  PutU16(image, 0x11A, sectors);
  PutU16(image, 0x11C, sectorBytes);
  image.insert(image.end(), disk.begin(), disk.end());
  return image;
}

Bytes D88Image(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders) {
  // The header is 0x20 bytes of fields and a table of 164 four-byte track offsets: 0x20 + 164 * 4
  // = 0x2B0. cylinders * heads must not exceed 164, or later offsets would overwrite sector data.
  Bytes image(0x2B0, 0);
  std::memcpy(image.data(), "KINEMA TEST", 11);
  image[0x1B] = 0x20;  // 2HD
  // The sector size code, where the size is 128 << n; sizes other than 1,024 and 512 are coded as
  // 256.
  const uint32_t n = sectorBytes == 1024 ? 3 : sectorBytes == 512 ? 2 : 1;
  for (uint32_t t = 0; t < cylinders * heads; ++t) {
    // The track starts at the present end of the image, so its offset is taken before its sectors
    // are appended.
    PutU32(image, 0x20 + 4 * t, static_cast<uint32_t>(image.size()));
    for (uint32_t k = sectors; k-- > 0;) {
      Bytes header(16, 0);
      header[0] = static_cast<uint8_t>(t / heads), header[1] = static_cast<uint8_t>(t % heads);
      header[2] = static_cast<uint8_t>(k + 1), header[3] = static_cast<uint8_t>(n);
      PutU16(header, 4, sectors);
      PutU16(header, 14, sectorBytes);
      image.insert(image.end(), header.begin(), header.end());
      // Sectors are stored in reverse but each takes its data from its true place. With 2 heads
      // and 8 sectors of 1,024 bytes, t = 3 and k = 7 is cylinder 1, head 1, sector 8, from byte
      // 31 * 1024 = 31,744.
      const size_t at = (uint64_t{t} * sectors + k) * sectorBytes;
      image.insert(image.end(), disk.begin() + static_cast<long>(at), disk.begin() + static_cast<long>(at + sectorBytes));
    }
  }
  // The total size is known only once every track is in.
  PutU32(image, 0x1C, static_cast<uint32_t>(image.size()));
  return image;
}

Bytes RawCdSectors(const Bytes& iso, int mode) {
  Bytes raw;
  // A last block shorter than 2,048 bytes is left out.
  const size_t blocks = iso.size() / 2048;
  raw.reserve(blocks * 2352);
  for (size_t b = 0; b < blocks; ++b) {
    Bytes sector(2352, 0);
    // The sync pattern: a zero, ten 0xFF, a zero.
    for (int k = 1; k <= 10; ++k) sector[k] = 0xFF;
    // Disc addresses count 75 sectors a second and begin two seconds in, so block 0 is 00:02:00
    // and block 4,350 (4,500 with the offset) is 01:00:00.
    const size_t lba = b + 150;
    auto bcd = [](size_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
    sector[12] = bcd(lba / 75 / 60), sector[13] = bcd(lba / 75 % 60), sector[14] = bcd(lba % 75);
    sector[15] = static_cast<uint8_t>(mode);
    // Mode 2 has 8 subheader bytes after the 16 of sync and header; they stay zero, as do the
    // bytes after the data in both modes.
    const size_t skip = mode == 1 ? 16 : 24;
    std::memcpy(sector.data() + skip, iso.data() + b * 2048, 2048);
    raw.insert(raw.end(), sector.begin(), sector.end());
  }
  return raw;
}

}  // namespace kinema::testing
