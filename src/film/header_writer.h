// Writing the header of a film: the three container layouts as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "film/kinds.h"

namespace kinema::film {

struct HeaderFields {
  FileKind kind = kVdt;
  std::string comment;      // Shift-JIS, no line feed
  uint16_t width = 128;     // SjV only; SiV and VPK pictures are 128 x 120
  uint16_t height = 120;
  uint32_t audioBytes = 0;  // per frame
  uint32_t frameInterval = 4;
  uint32_t audioFormat = kAdpcm;
  uint32_t frameCount = 0;
};

// Bytes of one stored picture (and of the poster) of such a film.
uint32_t PictureBytesOf(const HeaderFields& fields);

// The whole header: SiV or SjV with the poster (FilePixels in host order,
// PictureBytesOf / 2 of them), no compression and a silent sound block of
// audioBytes; for VPK the VPK001 fields before it and the size table after
// it. Frames follow it directly.
std::vector<uint8_t> HeaderBytes(const HeaderFields& fields, const std::vector<uint16_t>& poster,
                                 const std::vector<uint16_t>& frameSizes = {});

// Its length, without writing it (frameSizes entries in a VPK table).
size_t HeaderLength(const HeaderFields& fields, size_t frameSizes = 0);

}  // namespace kinema::film
