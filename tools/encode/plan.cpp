/*
 * Turns the command line's choices into a checked FilmPlan, and the finished plan into the layout
 * for the writer. ChooseKindAndSize comes first, since the sound check needs the interval it sets;
 * LayoutOf comes last, once the input has settled the sound kind and perhaps changed the interval.
 * Both sound checks rest on the same count of bytes a frame, and a refusal is returned as an input
 * error whose text names the limit or the values allowed.
 */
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
  // 15,600 codes a second make 130 bytes for each 1/60 s, so interval 4 needs 520. The assertion
  // above keeps this division, and the one for pcm44, exact.
  if (sound == "adpcm") return kAdpcmRecordedHz / 120 * static_cast<uint32_t>(interval);
  if (sound == "pcm44") return kPcm44100Hz / 60 * 4 * static_cast<uint32_t>(interval);
  // Whole sample pairs are rounded before the multiplication by 4, so a frame does not end inside
  // a pair: at interval 1, 551.25 pairs become 551, or 2,204 bytes.
  if (sound == "pcm33") return static_cast<uint32_t>(std::lround(double{kPcm33075Hz} * interval / 60.0)) * 4;
  return 0;
}

}  // namespace

Result<uint32_t> AudioBytesPerFrame(const std::string& sound, int interval) {
  const uint32_t bytes = BytesPerFrame(sound, interval);
  const uint32_t limit = sound == "adpcm" ? kMaxAdpcmAudioBytes : static_cast<uint32_t>(kRawAudioBufferBytes);
  if (bytes <= limit) return bytes;
  // The need grows with the interval, so counting up until the next one no longer fits finds the
  // longest interval to suggest.
  int most = 0;
  while (most < kMaxInterval && BytesPerFrame(sound, most + 1) <= limit) ++most;
  return Error::Input(sound + " sound at interval " + std::to_string(interval) + " needs " + GroupedNumber(bytes) +
                      " bytes a frame; the player holds at most " + GroupedNumber(limit) + " (use --interval " +
                      std::to_string(most) + " or less)");
}

Status ChooseKindAndSize(const EncodeOptions& o, FilmPlan& plan) {
  plan.kind = KindOfPath(o.out);
  if (plan.kind == 0) {
    return Error::Input(o.out + ": the film's name must end in " + FilmExtensions());
  }
  if (o.interval && (*o.interval < kMinInterval || *o.interval > kMaxInterval)) {
    return Error::Input("--interval must be " + std::to_string(kMinInterval) + " to " + std::to_string(kMaxInterval) +
            " (1/60 s from frame to frame)");
  }
  // 4 means 15 pictures a second. A film input may still replace this default in
  // PictureSource::Open, but not an interval given by the user.
  plan.interval = o.interval.value_or(4);
  const std::string size = "--size " + std::to_string(o.width) + "x" + std::to_string(o.height);
  const bool sjv = film::LayoutOf(static_cast<film::FileKind>(plan.kind)) == film::Layout::kSjv;
  // These kinds have one fixed size, which the plan already holds by default; giving that same
  // size with --size is accepted.
  if (!sjv) {
    if (o.sizeGiven && (o.width != kSivWidth || o.height != kSivHeight)) {
      return Error::Input(std::string(KindName(plan.kind)) + " pictures are always " + std::to_string(kSivWidth) + " x " +
              std::to_string(kSivHeight) + "; " + size +
              " needs an SVD or SVX film");
    }
    return {};
  }
  // Two bytes a pixel, multiplied in 64 bits because the sizes have not been checked yet: 176 x
  // 176 comes to 61,952.
  const int64_t bytes = int64_t{o.width} * o.height * 2;
  if (o.width < 2 || o.height < 1 || o.width % 2 != 0 || o.width > kScreenWidth || o.height > kScreenHeight ||
      bytes > kMaxVideoBytes) {
    return Error::Input(size + " does not fit the player: the width must be even, the picture at most " +
            std::to_string(kScreenWidth) + " x " + std::to_string(kScreenHeight) + " and below " +
            GroupedNumber(kMaxVideoBytes + uint64_t{1}) + " bytes (e.g. 160x120, 192x128, 176x176)");
  }
  // 120 lines is the exception because it is no multiple of 16; 128 lines make 8 bands and 176
  // make 11.
  if (o.height != film::kWholePictureHeight && o.height % kBandLines != 0) {
    return Error::Input(size + ": the player draws such pictures in bands of " + std::to_string(kBandLines) +
            " lines, so the height must be " + std::to_string(film::kWholePictureHeight) + " or a multiple of " +
            std::to_string(kBandLines));
  }
  plan.width = o.width;
  plan.height = o.height;
  return {};
}

Status ConvertComment(const EncodeOptions& o, std::string& comment) {
  if (!o.comment) return {};
  if (o.comment->find('\n') != std::string::npos) {
    return Error::Input("--comment must be one line");
  }
  if (!Utf8ToSjis(*o.comment, comment)) {
    return Error::Input("--comment has characters that Shift-JIS cannot hold");
  }
  // Measured after conversion, since the lengths differ: a kanji usually takes three bytes in
  // UTF-8 but two in Shift-JIS.
  if (comment.size() > kMaxCommentBytes) {
    return Error::Input("--comment is " + GroupedNumber(comment.size()) + " bytes in Shift-JIS; the player holds " +
            GroupedNumber(kMaxCommentBytes));
  }
  return {};
}

Status CheckSoundKind(const std::string& sound) {
  for (const char* known : {"auto", "none", "adpcm", "pcm44", "pcm33"}) {
    if (sound == known) return {};
  }
  return Error::Input("--sound must be adpcm, pcm44, pcm33 or none");
}

// With "auto" the kind is not known before the input is opened, so its fit is left to LayoutOf,
// which also repeats the check for a named kind in case the input changed the interval.
Status CheckSoundFitsInterval(const EncodeOptions& o, const FilmPlan& plan) {
  if (o.sound == "auto" || o.sound == "none") return {};
  KINEMA_TRY(AudioBytesPerFrame(o.sound, plan.interval));
  return {};
}

Status LayoutOf(const FilmPlan& plan, FilmLayout& layout) {
  layout.kind = plan.kind;
  layout.comment = plan.comment;
  layout.width = static_cast<uint16_t>(plan.width);
  layout.height = static_cast<uint16_t>(plan.height);
  layout.frameInterval = static_cast<uint32_t>(plan.interval);
  layout.audioFormat = plan.soundKind == "pcm44" ? kPcm44100 : plan.soundKind == "pcm33" ? kPcm33075 : kAdpcm;
  if (plan.soundKind == "none") return {};
  Result<uint32_t> bytes = AudioBytesPerFrame(plan.soundKind, plan.interval);
  // Keeps the error's kind and adds a second way out to its advice about the interval.
  if (!bytes) return Error(bytes.error().kind(), bytes.error().message() + "; or use --sound none");
  layout.audioBytes = *bytes;
  return {};
}

}  // namespace kinema::tools
