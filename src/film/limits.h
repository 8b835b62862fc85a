// What the player's buffers and screens hold: the limits a film must keep to
// be played and the shape of their pixels, written once for the player and the
// tools.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinema::film {

// Pictures.
constexpr int32_t kVpkPictureWidth = 128;  // VDT, V16 and VPK pictures, and a VPK poster
constexpr int32_t kVpkPictureHeight = 120;
constexpr int32_t kVpkPictureBytes = kVpkPictureWidth * kVpkPictureHeight * 2;  // 30,720: also a VPK frame's read buffer
constexpr uint32_t kMaxVideoBytes = 65535;  // one picture buffer, and one read of the file
constexpr uint16_t kWideWidth = 192;        // SjV pictures whose height field is 0
constexpr uint16_t kWideHeight = 128;
constexpr int32_t kLargestScreenWidth = 640;   // both screen modes are 640 pixels wide
constexpr int32_t kLargestScreenHeight = 480;  // the taller one has 480 lines
constexpr int32_t kLowScreenHeight = 400;      // the screen an SjV picture is shown on at 1x
constexpr int32_t kBandLines = 16;             // SjV pictures are drawn in bands of 16 lines (8 on add-on boards)
constexpr int32_t kWholePictureHeight = 120;   // ... except one 120 lines tall, in bands of 24 (12) that fill it
// A stored pixel is 5:4, width to height: the aspect correction widens a picture
// by 1.25 to its true shape (128 x 120 to 4:3), which the 640 x 480 screen shows square.
constexpr int kPixelAspectWidth = 5;
constexpr int kPixelAspectHeight = 4;

// Header fields.
constexpr uint32_t kMaxCommentBytes = 2047;     // comment text without its terminator
constexpr uint16_t kMaxFrameSizeCount = 16383;  // VPK size table: 2N must stay a positive 16-bit number
constexpr uint32_t kMinFrameInterval = 1;       // 1/60 s from frame to frame
constexpr uint32_t kMaxFrameInterval = 60;
// The player counts frames in a signed 16-bit number: frames 0 to 32,767
// play, and a longer film ends there.
constexpr uint32_t kMaxPlayedFrames = 32768;

// Sound.
constexpr size_t kRawAudioBufferBytes = 15000;     // one frame's sound as read
constexpr size_t kPcmStagingBufferBytes = 16384;   // one frame's ADPCM decoded
constexpr int kAdpcmRepeatEvery = 17;              // every 17th decoded sample is written twice

// Bytes that `audioBytes` ADPCM bytes decode to: 4 a code (a 16-bit stereo
// pair), and every 17th sample written twice.
constexpr size_t DecodedAdpcmLength(size_t audioBytes) {
  return 8 * audioBytes + 4 * (2 * audioBytes / kAdpcmRepeatEvery);
}
// Sample pairs that one frame's ADPCM sound becomes on the board.
constexpr size_t AdpcmPairsPerFrame(size_t audioBytes) { return DecodedAdpcmLength(audioBytes) / 4; }

// The largest ADPCM frame whose decoded sound fits the staging buffer.
constexpr uint32_t kMaxAdpcmAudioBytes = 1934;
static_assert(DecodedAdpcmLength(kMaxAdpcmAudioBytes) <= kPcmStagingBufferBytes);
static_assert(DecodedAdpcmLength(kMaxAdpcmAudioBytes + 1) > kPcmStagingBufferBytes);

}  // namespace kinema::film
