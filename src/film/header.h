// A film's header as a record: every field of the three container layouts,
// as stored, and where the poster and the first frame lie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "film/kinds.h"

namespace kinema::film {

struct Header {
  FileKind kind = kNoFile;
  std::string comment;             // Shift-JIS bytes as stored, without the line feed
  uint32_t videoBytes = 0;         // bytes of one picture (VPK: of the poster; frames per the size table)
  uint32_t compressionWord1 = 0;
  uint32_t compressionWord2 = 0;
  uint32_t audioBytes = 0;         // bytes of one frame's sound
  uint32_t frameInterval = 0;      // 1/60 s from frame to frame
  uint32_t audioFormat = 0;        // AudioFormat
  uint32_t frameCount = 0;
  uint16_t width = 128;            // SjV: as stored (192 x 128 when the height field is 0)
  uint16_t height = 120;
  uint64_t posterOffset = 0;
  uint64_t firstFrameOffset = 0;   // VPK: placed by X and the table's length, as the player places it
  uint32_t embeddedHeaderBytes = 0;  // VPK: the X field
  std::vector<uint16_t> frameSizes;  // VPK: the size table
  uint64_t fileBytes = 0;          // the file's length, where known
};

}  // namespace kinema::film
