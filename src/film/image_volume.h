// The file systems inside a disk image, as the image reader walks them: a
// folder's entries and a file's bytes. Each kind (FAT, ISO 9660) checks
// every field it uses; an error's message says what is wrong, and the image
// reader names the image before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "film/random_source.h"

namespace kinema::film {

struct VolumeEntry {
  std::string name;     // as shown, UTF-8 (the long name where there is one)
  std::string dosName;  // as DOS gives it, Shift-JIS bytes (the 8.3 name on FAT)
  bool folder = false;
  uint64_t size = 0;
  uint64_t where = 0;  // first cluster, first block: a folder's identity
};

class Volume {
 public:
  virtual ~Volume() = default;
  // The identity of the root folder (compared with VolumeEntry::where).
  virtual uint64_t RootKey() const = 0;
  // The entries of `folder`, or of the root when it is null.
  virtual Status List(const VolumeEntry* folder, std::vector<VolumeEntry>& entries) = 0;
  // The bytes of a file, streamed from the image.
  virtual Result<SourcePtr> Open(const VolumeEntry& file) = 0;
};

using VolumePtr = std::unique_ptr<Volume>;

// The most bytes one folder may hold (FAT's 65,536 entries of 32 bytes).
constexpr uint64_t kFolderBytesMost = 65536 * 32;

// A FAT12/16/32 file system at the start of `source`: null when its first
// sector is no FAT boot sector, an error when it is one whose fields do not
// fit. `bootSector`, when given, stands for a boot sector that the disk
// lacks (a floppy formatted without one).
Result<VolumePtr> ProbeFat(const SourcePtr& source, const uint8_t* bootSector = nullptr);
// Whether the 512 bytes at `sector` hold a FAT boot sector's parameters.
bool LooksLikeFat(const uint8_t* sector);

// An ISO 9660 file system on 2,048-byte blocks (Joliet names, or Rock Ridge
// names where present): null when block 16 starts no volume descriptor.
Result<VolumePtr> ProbeIso(const SourcePtr& blocks);

}  // namespace kinema::film
