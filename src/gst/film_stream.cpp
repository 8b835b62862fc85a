/*
 * Turns the first bytes of a film into a FilmStream, then answers questions about its timing, caps
 * and names. OpenFilmStream reads and checks the header, builds the record index, picks the sound
 * kind and derives the frame rate from it as a reduced fraction. The other methods work from those
 * stored fields, so their answers count only after kReady. FrameStart and FrameAt convert between
 * frames and nanoseconds with the same fraction, which keeps them consistent under rounding.
 */
#include "gst/film_stream.h"

#include <cstdio>
#include <numeric>

#include "film/frame_index.h"
#include "film/header_reader.h"
#include "film/kinds.h"
#include "film/limits.h"
#include "film/player_check.h"
#include "film/refusal_words.h"
#include "film/sjis.h"
#include "film/sound_rates.h"

namespace kinema::gst {

namespace {

// Sound the board plays, by its header; none for a format it is not set up for.
SoundKind SoundOf(const film::Header& h) {
  if (h.audioBytes == 0) return SoundKind::kNone;
  if (h.audioFormat == film::kAdpcm) return SoundKind::kAdpcm;
  if (h.audioFormat == film::kPcm33075 || h.audioFormat == film::kPcm44100) {
    // A stereo 16-bit pair takes four bytes, so fewer hold no whole pair and the film counts as
    // silent.
    return h.audioBytes >= 4 ? SoundKind::kPcm : SoundKind::kNone;
  }
  return SoundKind::kNone;
}

}  // namespace

bool FilmStream::vpk() const { return header.kind == film::kVpk; }

GstClockTime FilmStream::FrameStart(uint64_t frame) const {
  // Rounds down to a nanosecond: at 15/1 frames a second, frame 1 starts at 66,666,666.
  return gst_util_uint64_scale(frame, GST_SECOND * rateDen, rateNum);
}

uint32_t FilmStream::FrameAt(GstClockTime time) const {
  if (frames == 0) return 0;
  // At 15/1, time 66,666,666 scales to frame 0, yet FrameStart(1) is that very time, so the first
  // loop below moves on to frame 1.
  uint64_t frame = gst_util_uint64_scale(time, rateNum, GST_SECOND * rateDen);
  // The scale rounds down; a start that rounds below its exact time belongs to the frame.
  while (frame + 1 < frames && FrameStart(frame + 1) <= time) ++frame;
  while (frame > 0 && FrameStart(frame) > time) --frame;
  // Times past the end land on the last frame; the early return for zero frames keeps this
  // subtraction from wrapping.
  return static_cast<uint32_t>(std::min<uint64_t>(frame, frames - 1));
}

// Each call makes new caps, which the caller owns and must unref or hand on.
GstCaps* FilmStream::PictureCaps() const {
  const int num = static_cast<int>(rateNum), den = static_cast<int>(rateDen);
  if (vpk()) {
    return gst_caps_new_simple(kVpkCodesCaps, "width", G_TYPE_INT, film::kVpkPictureWidth, "height", G_TYPE_INT,
                               film::kVpkPictureHeight, "framerate", GST_TYPE_FRACTION, num, den,
                               "pixel-aspect-ratio", GST_TYPE_FRACTION, film::kPixelAspectWidth,
                               film::kPixelAspectHeight, nullptr);
  }
  // A ScreenPixel is GStreamer's RGB15 in little-endian memory.
  return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB15", "width", G_TYPE_INT, int{header.width},
                             "height", G_TYPE_INT, int{header.height}, "framerate", GST_TYPE_FRACTION, num, den,
                             "pixel-aspect-ratio", GST_TYPE_FRACTION, film::kPixelAspectWidth,
                             film::kPixelAspectHeight, nullptr);
}

GstCaps* FilmStream::SoundCaps() const {
  switch (sound) {
    case SoundKind::kNone: return nullptr;
    case SoundKind::kAdpcm:
      return gst_caps_new_simple(kAdpcmCodesCaps, "rate", G_TYPE_INT, kAdpcmStreamHz, "channels", G_TYPE_INT, 2,
                                 nullptr);
    case SoundKind::kPcm:
      return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16BE", "layout", G_TYPE_STRING,
                                 "interleaved", "rate", G_TYPE_INT, soundRateHz, "channels", G_TYPE_INT, 2,
                                 "channel-mask", GST_TYPE_BITMASK, guint64{0x3}, nullptr);
  }
  return nullptr;
}

std::string FilmStream::Title() const { return film::SjisToUtf8(header.comment.data(), header.comment.size()); }

const char* FilmStream::PictureCodec() const { return vpk() ? "KINEMA VPK" : "Uncompressed 15-bit RGB"; }

const char* FilmStream::SoundCodec() const {
  // Any kind but ADPCM gets the PCM name, kNone included, so look at the sound kind first.
  return sound == SoundKind::kAdpcm ? "KINEMA ADPCM 4-bit" : "Uncompressed 16-bit PCM audio";
}

Opening OpenFilmStream(const uint8_t* bytes, size_t count, bool complete, film::FileKind kind, uint64_t fileBytes,
                       FilmStream& out, std::string& why) {
  // A retry with more bytes starts from a blank film, with nothing left of the last attempt.
  out = FilmStream{};
  if (count == 0) {
    if (!complete) return Opening::kNeedMore;
    why = "the film is empty";
    return Opening::kRefused;
  }
  // The stream borrows the caller's bytes and only reads them, which is why the const can be cast
  // away; it is closed before any verdict is returned.
  std::FILE* file = fmemopen(const_cast<uint8_t*>(bytes), count, "rb");
  if (file == nullptr) {
    why = "no memory for the header";
    return Opening::kRefused;
  }
  film::Header& h = out.header;
  film::Reason reason = film::ReadHeader(file, kind, h);
  std::fclose(file);
  const bool cut = reason == film::Reason::kEndsEarly || reason == film::Reason::kCommentUnterminated;
  // A header cut short asks for more only below 262,144 bytes; from there on, or once the input is
  // complete, the cut becomes a refusal.
  if (cut && !complete && count < kLargestHeaderBytes) return Opening::kNeedMore;
  if (reason == film::Reason::kNone) reason = film::CheckEntry(h);
  if (reason != film::Reason::kNone) {
    h.fileBytes = complete && fileBytes != 0 ? fileBytes : film::FrameIndex::kUnknownLength;
    const std::string words = film::ReasonWords(reason, kind, h);
    why = film::IsUnreadable(reason) ? words : std::string("not a playable ") + film::KindName(kind) + " film: " + words;
    return Opening::kRefused;
  }
  // The film library's index of the records: with the length unknown every
  // counted frame is taken to be there, and nothing is sized by that count.
  h.fileBytes = fileBytes != 0 ? fileBytes : film::FrameIndex::kUnknownLength;
  // The index is made from the header, so the file length has to be stored there first.
  out.index = film::FrameIndex(h);
  out.frames = out.index.frames();

  out.sound = SoundOf(h);
  uint64_t pairs = 0;
  uint32_t milliHz = 0;
  // The frame rate comes from the board's own rate, while the caps carry the doubled stream rate;
  // mixing them up would double the picture speed.
  if (out.sound == SoundKind::kAdpcm) {
    pairs = film::AdpcmPairsPerFrame(h.audioBytes);
    milliHz = film::kAdpcmBoardMilliHz;
    out.soundRateHz = kAdpcmStreamHz;
    out.soundBytes = h.audioBytes;
  } else if (out.sound == SoundKind::kPcm) {
    // Bytes after the last whole pair are left out: 4,411 bytes give 1,102 pairs and 4,408 bytes.
    pairs = h.audioBytes / 4;
    milliHz = h.audioFormat == film::kPcm44100 ? film::kPcm44100MilliHz : film::kPcm33075MilliHz;
    out.soundRateHz = static_cast<int>(milliHz / 1000);
    out.soundBytes = static_cast<uint32_t>(pairs * 4);
  }
  // With sound the board paces the frames, one frame's sound at a time;
  // without it the frame interval does.
  uint64_t num = 0, den = 1;
  // Frames a second are sample pairs a second over pairs a frame: 44,100,000 millihertz with 2,940
  // pairs gives 44,100,000/2,940,000, reduced to 15/1.
  if (pairs > 0) {
    num = milliHz;
    den = pairs * 1000;
  } else if (h.frameInterval >= film::kMinFrameInterval && h.frameInterval <= film::kMaxFrameInterval) {
    // The interval counts sixtieths of a second, so 4 gives 15 frames a second.
    num = 60;
    den = h.frameInterval;
  } else {
    why = "the film has neither sound nor a frame interval of 1 to 60 to pace its frames";
    return Opening::kRefused;
  }
  // Both numbers are above zero here, so the division is sound; PictureCaps later narrows the
  // reduced values to int.
  const uint64_t divisor = std::gcd(num, den);
  out.rateNum = num / divisor;
  out.rateDen = den / divisor;

  return Opening::kReady;
}

}  // namespace kinema::gst
