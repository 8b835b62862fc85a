// Movie files: the three container layouts and the record of the open film.
#pragma once

#include <cstdint>

namespace kinema {

enum FileKind : uint16_t { kNoFile = 0, kVdt = 1, kV16 = 2, kVpk = 3, kSvd = 4, kSvx = 5 };

// The sound format codes of a film's header.
enum AudioFormat : uint32_t { kAdpcm = 4, kPcm33075 = 512, kPcm44100 = 513 };

struct MovieHeader {
  uint16_t fileKind = kNoFile;
  char comment[2048] = {};         // Shift-JIS, zero-terminated
  uint32_t videoBytes = 0;         // bytes of one picture (VPK: per frame, see the size table)
  uint32_t compressionWord1 = 0;
  uint32_t compressionWord2 = 0;
  uint32_t audioBytes = 0;         // bytes of one frame's sound
  uint32_t frameInterval = 0;      // 1/60 s from frame to frame
  uint32_t audioFormat = 0;
  uint32_t frameCount = 0;
  uint16_t width = 128;
  uint16_t height = 120;
  uint32_t posterOffset = 0;
  uint32_t firstFrameOffset = 0;
  uint8_t* frameSizeTable = nullptr;  // VPK: frameSizeCount big-endian 16-bit sizes (heap)
  uint16_t frameSizeCount = 0;
};

extern MovieHeader movieHeader;

// Opens the film, reads its header into movieHeader and closes it again.
// 0 on success; 255 after printing the message.
uint16_t OpenMovie(const char* movieName);

// bytes[0] * 256 + bytes[1].
inline uint16_t GetBigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

}  // namespace kinema
