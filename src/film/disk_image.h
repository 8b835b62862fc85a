// Disk and CD images as folders: the containers of PC-98 emulators (HDI,
// NHD, FDI, D88/D98/88D), raw floppy and hard disk images, ISO 9660 images
// in cooked or raw sectors (and BIN/CUE); the partitions of a PC-98 or PC/AT
// hard disk; FAT and ISO 9660 file systems. A file inside is streamed from
// the image through a RandomSource, never copied whole. Every field of every
// layer is checked before it is used: a broken image ends with one message
// that names it and says what is wrong, within bounded time and memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "film/image_volume.h"
#include "film/random_source.h"

namespace kinema::film {

// A file inside an image.
struct ImageFile {
  std::string path;     // inside the image, '/' between the names, UTF-8
  std::string dosName;  // its own name as DOS gives it (Shift-JIS)
  uint64_t size = 0;
  size_t volume = 0;
  VolumeEntry entry;
};

// The image kinds (film/image_kind_rows.h).
struct ImageKindRow {
  const char* extension;  // ".HDI"
  const char* mime;       // "" for a raw disk
  const char* comment;
  bool offered;
};
const std::vector<ImageKindRow>& ImageKindRows();

// Whether `name` has the extension of an image kind the reader takes (any
// case): .hdi .nhd .fdi .d88 .d98 .88d .hdm .iso .cue and the raw disks'
// .img .fdd .xdf .dup .hdd .bin.
bool IsImageName(std::string_view name);

class DiskImage {
 public:
  // Opens the image `source`, whose path `name` gives the kind by its
  // extension where the content does not, and which every message names. A
  // CUE sheet's data file is opened through `sibling` (a name beside it).
  using SiblingOpener = std::function<Result<SourcePtr>(const std::string& name)>;
  static Result<std::unique_ptr<DiskImage>> Open(SourcePtr source, const std::string& name,
                                                 const SiblingOpener& sibling = {});

  // Every file in every folder (of every partition), in path order.
  Result<std::vector<ImageFile>> Files();
  // The file at `inner` ("MOVIE/OPENING.VPK"): each name matched without
  // regard to case, given in UTF-8 or in Shift-JIS, by its long name or its
  // DOS name. An error names the image and the part that is not there.
  Result<ImageFile> Find(std::string_view inner);
  // The bytes of a file that Files or Find gave.
  Result<SourcePtr> OpenFile(const ImageFile& file);

  const std::string& name() const { return name_; }

 private:
  DiskImage() = default;
  Error Broken(const std::string& what) const;
  Status Walk(size_t volume, const VolumeEntry* folder, const std::string& prefix, int depth,
              std::vector<uint64_t>& open, std::map<uint64_t, std::string>& walked, std::vector<ImageFile>& files,
              size_t& seen);

  std::string name_;
  std::vector<VolumePtr> volumes_;
};

// Whether two names are the same name as DOS compares them: ASCII letters in
// either case; `given` in UTF-8 or Shift-JIS, against a name as shown (UTF-8)
// and as DOS gives it (Shift-JIS).
bool SameName(std::string_view given, const VolumeEntry& entry);

}  // namespace kinema::film
