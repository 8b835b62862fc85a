// Disk and CD images that the tests make themselves: FAT file systems by
// Debian's mkfs.fat and mtools, ISO 9660 by genisoimage, and the emulators'
// containers (HDI, FDI, NHD, D88), raw CD sectors and hard disk partition
// tables written here from their layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/films.h"
#include "support/pictures.h"

namespace kinema::testing {

struct FileInImage {
  std::string path;  // "MOVIE/A.VPK": the folders are made as needed
  Bytes bytes;
};

// mkfs.fat -C of `kib` KiB with `options` (e.g. "-F 12 -S 1024"), the files
// copied in with mcopy (names in upper-case 8.3 get no long name).
Bytes MakeFat(const std::string& scratch, const std::string& options, int kib, const std::vector<FileInImage>& files);
// genisoimage with `options` (e.g. "-J -R") over a folder of the files.
Bytes MakeIso(const std::string& scratch, const std::string& options, const std::vector<FileInImage>& files);

// A hard disk of `cylinders` x `heads` x `sectors` sectors of `sectorBytes`,
// with the PC-98 partition table in its second sector and `volume` as its
// one partition from cylinder `startCylinder`.
Bytes Pc98Disk(const Bytes& volume, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders,
               uint32_t startCylinder);
// A PC/AT disk: the MBR with `volume` as its one partition from sector `startLba`.
Bytes MbrDisk(const Bytes& volume, uint32_t startLba);
// The containers around a disk.
Bytes HdiImage(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders);
Bytes FdiImage(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders);
Bytes NhdImage(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders);
// A D88 floppy of the disk's tracks, each track's sectors written last first.
Bytes D88Image(const Bytes& disk, uint32_t sectorBytes, uint32_t heads, uint32_t sectors, uint32_t cylinders);
// 2,048-byte blocks as raw CD sectors: mode 1 (2,352 bytes, data after 16) or
// mode 2 form 1 (data after 24).
Bytes RawCdSectors(const Bytes& iso, int mode);

// Where `find` first occurs in `bytes` (npos when nowhere).
size_t Find(const Bytes& bytes, const std::string& find, size_t from = 0);
void PutU16(Bytes& bytes, size_t at, uint32_t value);
void PutU32(Bytes& bytes, size_t at, uint32_t value);

}  // namespace kinema::testing
