// Whether and why the player can play a film: the refusal of its open
// sequence and the limits that a film it opens runs into while playing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "film/header.h"
#include "film/header_reader.h"

namespace kinema::film {

enum class Limit : uint8_t {
  kCommentTooLong,       // more than kMaxCommentBytes
  kIntervalOutOfRange,   // outside kMinFrameInterval..kMaxFrameInterval: no pacing
  kPictureTooLarge,      // more than kMaxVideoBytes
  kVpkPictureSize,       // VPK: pictures not of kVpkPictureBytes
  kTableTooLarge,        // VPK: more than kMaxFrameSizeCount entries
  kTableShort,           // VPK: fewer entries than frames
  kFrameTooLarge,        // VPK: a compressed frame larger than the read buffer (videoBytes)
  kSivPictureSize,       // VDT, V16: pictures not of kVpkPictureBytes
  kBeyondLowScreen,      // SjV: wider or taller than the 640 x 400 screen
  kBandsCut,             // SjV: a height the bands of kBandLines leave a part of
  kSoundTooLarge,        // more than kRawAudioBufferBytes a frame
  kAdpcmTooLarge,        // more than kMaxAdpcmAudioBytes a frame
  kUnknownSoundFormat,   // sound the board is not set up for
  kFramesMissing,        // fewer whole frames in the file than the header counts
  kFrameCountCapped,     // more whole frames than kMaxPlayedFrames: playback ends after the last of those
};

// The player's refusal of the film at `path`: its open sequence (ReadFilm)
// and the entry sequence's check (CheckEntry); kNone when it opens it.
Reason PlayerRefusal(const char* path);

// Every limit a header (read whole, with fileBytes) runs into, in this order.
std::vector<Limit> PlayerLimits(const Header& header);

// Frames whose records lie whole in the file (and, for VPK, in the table).
uint32_t FramesPresent(const Header& header);
// True when the file ends before the frames that the header counts (a VPK
// table that ends first is a limit of its own).
bool FramesMissing(const Header& header);
// Where playback of a film cut short ends, as the player and the tools say it:
// "ends at frame 4,659 of 9,000: the file is shorter than its header says";
// for a VPK film whose size table ends first, "...: its size table lists
// fewer frames than its header counts".
std::string FilmEndsEarlyText(uint64_t framesPresent, uint64_t frameCount, bool sizeTableShort = false);
// 1234567 as "1,234,567".
std::string GroupedNumber(uint64_t value);
// The largest entry of a VPK size table (0 for none).
uint32_t LargestFrameSize(const Header& header);

}  // namespace kinema::film
