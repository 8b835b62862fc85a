#include "encode/plan.h"

#include <cmath>

#include "reader/film.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

using film::kMaxAdpcmAudioBytes;
using film::kMaxCommentBytes;
using film::kMaxVideoBytes;
using film::kRawAudioBufferBytes;

uint32_t BytesPerFrame(const std::string& sound, int interval) {
  // Codes two a byte, pairs of 16-bit samples four bytes; 60 intervals a second.
  static_assert(kAdpcmRecordedHz % 120 == 0 && kPcm44100Hz % 60 == 0);
  if (sound == "adpcm") return kAdpcmRecordedHz / 120 * static_cast<uint32_t>(interval);
  if (sound == "pcm44") return kPcm44100Hz / 60 * 4 * static_cast<uint32_t>(interval);
  if (sound == "pcm33") return static_cast<uint32_t>(std::lround(double{kPcm33075Hz} * interval / 60.0)) * 4;
  return 0;
}

}  // namespace

uint32_t AudioBytesPerFrame(const std::string& sound, int interval, std::string& why) {
  const uint32_t bytes = BytesPerFrame(sound, interval);
  const uint32_t limit = sound == "adpcm" ? kMaxAdpcmAudioBytes : static_cast<uint32_t>(kRawAudioBufferBytes);
  if (bytes <= limit) return bytes;
  int most = 0;
  while (most < kMaxInterval && BytesPerFrame(sound, most + 1) <= limit) ++most;
  why = sound + " sound at interval " + std::to_string(interval) + " needs " + GroupedNumber(bytes) +
        " bytes a frame; the player holds at most " + GroupedNumber(limit) + " (use --interval " + std::to_string(most) +
        " or less)";
  return 0;
}


bool ChooseKindAndSize(const EncodeOptions& o, FilmPlan& plan, std::string& error) {
  plan.kind = KindOfPath(o.out);
  if (plan.kind == 0) {
    error = o.out + ": the film's name must end in " + FilmExtensions();
    return false;
  }
  if (o.interval && (*o.interval < kMinInterval || *o.interval > kMaxInterval)) {
    error = "--interval must be " + std::to_string(kMinInterval) + " to " + std::to_string(kMaxInterval) +
            " (1/60 s from frame to frame)";
    return false;
  }
  plan.interval = o.interval.value_or(4);
  const std::string size = "--size " + std::to_string(o.width) + "x" + std::to_string(o.height);
  const bool sjv = plan.kind == kSvd || plan.kind == kSvx;
  if (!sjv) {
    if (o.sizeGiven && (o.width != kSivWidth || o.height != kSivHeight)) {
      error = std::string(KindName(plan.kind)) + " pictures are always " + std::to_string(kSivWidth) + " x " +
              std::to_string(kSivHeight) + "; " + size +
              " needs an SVD or SVX film";
      return false;
    }
    return true;
  }
  const int64_t bytes = int64_t{o.width} * o.height * 2;
  if (o.width < 2 || o.height < 1 || o.width % 2 != 0 || o.width > kScreenWidth || o.height > kScreenHeight ||
      bytes > kMaxVideoBytes) {
    error = size + " does not fit the player: the width must be even, the picture at most " +
            std::to_string(kScreenWidth) + " x " + std::to_string(kScreenHeight) + " and below " +
            GroupedNumber(kMaxVideoBytes + uint64_t{1}) + " bytes (e.g. 160x120, 192x128, 176x176)";
    return false;
  }
  if (o.height != film::kWholePictureHeight && o.height % kBandLines != 0) {
    error = size + ": the player draws such pictures in bands of " + std::to_string(kBandLines) +
            " lines, so the height must be " + std::to_string(film::kWholePictureHeight) + " or a multiple of " +
            std::to_string(kBandLines);
    return false;
  }
  plan.width = o.width;
  plan.height = o.height;
  return true;
}


bool ConvertComment(const EncodeOptions& o, std::string& comment, std::string& error) {
  if (!o.comment) return true;
  if (o.comment->find('\n') != std::string::npos) {
    error = "--comment must be one line";
    return false;
  }
  if (!Utf8ToSjis(*o.comment, comment)) {
    error = "--comment has characters that Shift-JIS cannot hold";
    return false;
  }
  if (comment.size() > kMaxCommentBytes) {
    error = "--comment is " + GroupedNumber(comment.size()) + " bytes in Shift-JIS; the player holds " +
            GroupedNumber(kMaxCommentBytes);
    return false;
  }
  return true;
}

bool CheckSoundKind(const std::string& sound, std::string& error) {
  for (const char* known : {"auto", "none", "adpcm", "pcm44", "pcm33"}) {
    if (sound == known) return true;
  }
  error = "--sound must be adpcm, pcm44, pcm33 or none";
  return false;
}


bool CheckSoundFitsInterval(const EncodeOptions& o, const FilmPlan& plan, std::string& error) {
  return o.sound == "auto" || o.sound == "none" || AudioBytesPerFrame(o.sound, plan.interval, error) != 0;
}


bool LayoutOf(const FilmPlan& plan, FilmLayout& layout, std::string& error) {
  layout.kind = plan.kind;
  layout.comment = plan.comment;
  layout.width = static_cast<uint16_t>(plan.width);
  layout.height = static_cast<uint16_t>(plan.height);
  layout.frameInterval = static_cast<uint32_t>(plan.interval);
  layout.audioFormat = plan.soundKind == "pcm44" ? kPcm44100 : plan.soundKind == "pcm33" ? kPcm33075 : kAdpcm;
  if (plan.soundKind == "none") return true;
  layout.audioBytes = AudioBytesPerFrame(plan.soundKind, plan.interval, error);
  if (layout.audioBytes == 0) error += "; or use --sound none";
  return layout.audioBytes != 0;
}

}  // namespace kinema::tools
