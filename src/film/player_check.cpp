/*
 * Judges a film from its header: whether the player opens it at all, and which limits it then runs
 * into. PlayerLimits gathers the limits, taking the count of whole frames from FramesPresent,
 * which builds a FrameIndex on each call. The text helpers at the end word the result for
 * messages.
 */
#include "film/player_check.h"

#include <algorithm>

#include "film/frame_index.h"
#include "film/limits.h"

namespace kinema::film {

// CheckEntry runs only on a header that ReadFilm accepted, so the first refusal is the one
// reported.
Reason PlayerRefusal(const char* path) {
  Header header;
  Reason reason = ReadFilm(path, header);
  return reason != Reason::kNone ? reason : CheckEntry(header);
}

uint32_t FramesPresent(const Header& h) { return FrameIndex(h).frames(); }

uint32_t LargestFrameSize(const Header& h) {
  uint32_t largest = 0;
  for (uint16_t size : h.frameSizes) largest = std::max<uint32_t>(largest, size);
  return largest;
}

// The checks are independent and one film can collect several: a VPK film with 70,000-byte
// pictures gets both kPictureTooLarge and kVpkPictureSize. Pushes follow the order of the Limit
// enum, which the header promises.
std::vector<Limit> PlayerLimits(const Header& h) {
  std::vector<Limit> limits;
  if (h.comment.size() > kMaxCommentBytes) limits.push_back(Limit::kCommentTooLong);
  if (h.frameInterval < kMinFrameInterval || h.frameInterval > kMaxFrameInterval) {
    limits.push_back(Limit::kIntervalOutOfRange);
  }
  if (h.videoBytes > kMaxVideoBytes) limits.push_back(Limit::kPictureTooLarge);
  const uint32_t vpkPicture = static_cast<uint32_t>(kVpkPictureBytes);
  if (h.kind == kVpk) {
    if (h.videoBytes != vpkPicture) limits.push_back(Limit::kVpkPictureSize);
    if (h.frameSizes.size() > kMaxFrameSizeCount) limits.push_back(Limit::kTableTooLarge);
    if (h.frameSizes.size() < h.frameCount) limits.push_back(Limit::kTableShort);
    if (LargestFrameSize(h) > h.videoBytes) limits.push_back(Limit::kFrameTooLarge);
  } else if (LayoutOf(h.kind) == Layout::kSiv && h.kind != kNoFile) {
    // LayoutOf also answers kSiv for kNoFile, hence the extra test above.
    if (h.videoBytes != vpkPicture) limits.push_back(Limit::kSivPictureSize);
  } else if (LayoutOf(h.kind) == Layout::kSjv) {
    if (h.width > kLargestScreenWidth || h.height > kLowScreenHeight) limits.push_back(Limit::kBeyondLowScreen);
    // A height of 120 leaves 8 lines over after bands of 16, but it has bands of its own and is
    // exempt; 200 also leaves 8 and is reported.
    if (h.height != kWholePictureHeight && h.height % kBandLines != 0) limits.push_back(Limit::kBandsCut);
  }
  if (h.audioBytes > kRawAudioBufferBytes) limits.push_back(Limit::kSoundTooLarge);
  // ADPCM can pass the raw limit and still be too large decoded: 2,000 bytes become 16,940, over
  // the 16,384 of the staging buffer.
  if (h.audioFormat == kAdpcm && h.audioBytes > kMaxAdpcmAudioBytes) limits.push_back(Limit::kAdpcmTooLarge);
  // An unknown format without sound bytes is no limit, as there is nothing to play.
  if (h.audioFormat != kAdpcm && h.audioFormat != kPcm44100 && h.audioFormat != kPcm33075 && h.audioBytes != 0) {
    limits.push_back(Limit::kUnknownSoundFormat);
  }
  if (FramesMissing(h)) limits.push_back(Limit::kFramesMissing);
  if (FramesPresent(h) > kMaxPlayedFrames) limits.push_back(Limit::kFrameCountCapped);
  return limits;
}

bool FramesMissing(const Header& h) {
  // With 100 frames counted, 80 in the table and 80 present, the table alone is to blame and this
  // returns false. With only 60 present the file ends before the table does, so both limits are
  // reported.
  const uint32_t present = FramesPresent(h);
  // A VPK film whose table runs out first has said so already.
  const bool tableEndsFirst = h.kind == kVpk && h.frameSizes.size() < h.frameCount && present == h.frameSizes.size();
  return present < h.frameCount && !tableEndsFirst;
}

std::string GroupedNumber(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 1234567 before indexes 1
    // and 4. The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string FilmEndsEarlyText(uint64_t framesPresent, uint64_t frameCount, bool sizeTableShort) {
  return "ends at frame " + GroupedNumber(framesPresent) + " of " + GroupedNumber(frameCount) +
         (sizeTableShort ? ": its size table lists fewer frames than its header counts"
                         : ": the file is shorter than its header says");
}

}  // namespace kinema::film
