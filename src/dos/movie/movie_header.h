// The record of the open film, filled by the film library's header reader.
#pragma once

#include <cstdint>

#include "film/kinds.h"
#include "film/limits.h"
#include "film/pixels.h"
#include "film/vpk_decoder.h"

namespace kinema {

// The film library's names the player uses as its own.
using film::AudioFormat;
using film::FileKind;
using film::kAdpcm;
using film::kNoFile;
using film::kPcm33075;
using film::kPcm44100;
using film::kSvd;
using film::kSvx;
using film::kV16;
using film::kVdt;
using film::kVpk;
using film::ConvertPixels;
using film::DecodeVpkFrame;
using film::DecodedAdpcmLength;
using film::kMaxAdpcmAudioBytes;
using film::kMaxCommentBytes;
using film::kMaxFrameSizeCount;
using film::kMaxVideoBytes;
using film::kVpkPictureBytes;

struct MovieHeader {
  uint16_t fileKind = kNoFile;
  char comment[kMaxCommentBytes + 1] = {};  // Shift-JIS, zero-terminated
  uint32_t videoBytes = 0;         // bytes of one picture (VPK: per frame, see the size table)
  uint32_t compressionWord1 = 0;
  uint32_t compressionWord2 = 0;
  uint32_t audioBytes = 0;         // bytes of one frame's sound
  uint32_t frameInterval = 0;      // 1/60 s from frame to frame
  uint32_t audioFormat = 0;
  uint32_t frameCount = 0;
  uint16_t width = film::kVpkPictureWidth;
  uint16_t height = film::kVpkPictureHeight;
  uint32_t posterOffset = 0;
  uint32_t firstFrameOffset = 0;
  uint8_t* frameSizeTable = nullptr;  // VPK: frameSizeCount big-endian 16-bit sizes (heap)
  uint16_t frameSizeCount = 0;
  // Frames whose picture and sound lie whole in the file; a film cut short
  // ends after the last of them, as at its natural end. All of them until
  // the file has been measured.
  uint32_t framesInFile = UINT32_MAX;
  bool fileEndsEarly = false;  // the file holds fewer frames than frameCount
};

extern MovieHeader movieHeader;

// Opens the film, reads its header into movieHeader and closes it again.
// 0 on success; 255 after printing the message. `movieName` is the host path
// as typed, of any length. The player's options are left alone.
uint16_t OpenMovie(const char* movieName);

// Gives the VPK size table back to the heap and forgets it; safe to call
// when there is none. The playback loop calls it when a film ends, and
// OpenMovie before it reads a header.
void ReleaseFrameSizeTable();

// bytes[0] * 256 + bytes[1].
inline uint16_t GetBigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

}  // namespace kinema
