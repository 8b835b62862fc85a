// Movie files: the three container layouts and the record of the open film.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dos/movie/vpk_decoder.h"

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
// 0 on success; 255 after printing the message. `movieName` is the host path
// as typed, of any length.
uint16_t OpenMovie(const char* movieName);

// The open movie file while a header is read from it: `offset` is the
// absolute file offset of the next byte (the running offset), and
// `endReached` is set by the first read that meets the end of the file.
struct HeaderReader {
  std::FILE* file = nullptr;
  uint32_t offset = 0;
  bool endReached = false;
};

// Each reads its header from the current position into movieHeader: 0, or
// 255 when the magic does not match or the header cannot be played (ends
// early, comment without its line feed or too long, picture or sound larger
// than the player's buffers; VPK: a bad embedded header, a table that cannot
// be held). They print nothing but the VPK reader's memory message.
uint16_t ReadSivHeader(HeaderReader& reader);
uint16_t ReadSjvHeader(HeaderReader& reader);
uint16_t ReadVpkHeader(HeaderReader& reader);
// Big-endian numbers read a byte at a time; bytes past the end read as 0.
uint32_t ReadBigEndian32(HeaderReader& reader);
uint16_t ReadBigEndian16(HeaderReader& reader);

// Gives the VPK size table back to the heap and forgets it; safe to call
// when there is none. The playback loop calls it when a film ends, and
// OpenMovie before it reads a header.
void ReleaseFrameSizeTable();

// Limits that a playable header keeps, set by the player's buffers.
constexpr uint32_t kMaxCommentBytes = 2047;    // comment text without its terminator
constexpr uint32_t kMaxVideoBytes = 65535;     // one picture buffer
constexpr uint16_t kMaxFrameSizeCount = 16383; // 2N must stay a positive 16-bit number
constexpr uint32_t kMaxAdpcmAudioBytes = 1934;  // an ADPCM frame decodes to 16,380 of the 16,384 staging bytes
// kVpkPictureBytes (vpk_decoder.h): a decoded 128 x 120 VPK picture, and its poster

// bytes[0] * 256 + bytes[1].
inline uint16_t GetBigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

}  // namespace kinema
