/*
 * Builds the sentence for a Reason or a Limit from the header's numbers and the player's
 * constants. ReasonWords hands the comment, sound, ADPCM and table reasons to LimitWords, so a
 * refusal and a limit read the same. Neither function tests whether the fault is present: the
 * caller passes the value it found, and the words take it as given.
 */
#include "film/refusal_words.h"

#include "film/frame_index.h"
#include "film/kinds.h"
#include "film/limits.h"
#include "film/recognition.h"

namespace kinema::film {

namespace {

std::string Counted(uint64_t count, const char* one, const char* many) {
  // Only a count of 1 takes the singular: 0 gives "0 bytes".
  return GroupedNumber(count) + " " + (count == 1 ? one : many);
}

// "not a VDT film: it does not start with the SiV header" ("not an SVX film").
std::string NotOfKind(FileKind kind) {
  return "not " + KindWithArticle(kind) + " film: it does not start with the " + MagicOf(LayoutOf(kind)) + " header";
}

}  // namespace

std::string LimitWords(Limit limit, const Header& h) {
  // There is no default case, so a compiler that warns of unhandled enumerators can point out a
  // limit that has no words yet.
  switch (limit) {
    case Limit::kCommentTooLong:
      return "the comment (" + Counted(h.comment.size(), "byte", "bytes") + ") does not fit the player's " +
             GroupedNumber(kMaxCommentBytes) + " bytes";
    case Limit::kIntervalOutOfRange:
      return "frame interval " + GroupedNumber(h.frameInterval) + " is outside " + std::to_string(kMinFrameInterval) +
             ".." + std::to_string(kMaxFrameInterval) + ": the player cannot pace it";
    case Limit::kPictureTooLarge:
      return "a picture of " + Counted(h.videoBytes, "byte", "bytes") + " does not fit the player's " +
             GroupedNumber(kMaxVideoBytes) + "-byte buffer";
    case Limit::kVpkPictureSize:
      return "the VPK header gives pictures of " + Counted(h.videoBytes, "byte", "bytes") + "; the player decodes " +
             GroupedNumber(kVpkPictureBytes) + " bytes into buffers of that size";
    case Limit::kTableTooLarge:
      return "the size table has " + Counted(h.frameSizes.size(), "entry", "entries") + "; the player holds " +
             GroupedNumber(kMaxFrameSizeCount);
    case Limit::kTableShort:
      return "the size table has " + Counted(h.frameSizes.size(), "entry", "entries") + " for " +
             Counted(h.frameCount, "frame", "frames");
    case Limit::kFrameTooLarge:
      // The buffer size named here is the film's own picture size, not a constant of the player,
      // so it changes from film to film.
      return "a compressed frame of " + Counted(LargestFrameSize(h), "byte", "bytes") + " does not fit the player's " +
             GroupedNumber(h.videoBytes) + "-byte read buffer";
    case Limit::kSivPictureSize:
      return "the header gives pictures of " + Counted(h.videoBytes, "byte", "bytes") + "; " + KindName(h.kind) +
             " pictures are " + std::to_string(kVpkPictureWidth) + " x " + std::to_string(kVpkPictureHeight) + " (" +
             GroupedNumber(kVpkPictureBytes) + " bytes)";
    case Limit::kBeyondLowScreen:
      return "a picture of " + GroupedNumber(h.width) + " x " + GroupedNumber(h.height) + " does not fit the " +
             std::to_string(kLargestScreenWidth) + " x " + std::to_string(kLowScreenHeight) + " screen";
    case Limit::kBandsCut:
      // The remainder of the height by the band size is the number of lines in the cut last band,
      // and a remainder of 1 is worded in the singular. If bands had 4 lines, a height of 122
      // would leave 2: "the last 2 of 122 lines are".
      return "the player draws pictures in bands of " + std::to_string(kBandLines) + " lines: " +
             (h.height % kBandLines == 1
                  ? "the last of " + GroupedNumber(h.height) + " lines is"
                  : "the last " + GroupedNumber(h.height % kBandLines) + " of " + GroupedNumber(h.height) +
                        " lines are") +
             " drawn from past the picture";
    case Limit::kSoundTooLarge:
      return "a frame's sound (" + Counted(h.audioBytes, "byte", "bytes") + ") does not fit the player's " +
             GroupedNumber(kRawAudioBufferBytes) + "-byte buffer";
    case Limit::kAdpcmTooLarge:
      // The sizes measure different things: the buffer holds decoded sound, while the figure in
      // brackets is in ADPCM bytes and is the one to compare with h.audioBytes.
      return "a frame's ADPCM sound (" + Counted(h.audioBytes, "byte", "bytes") +
             ") decodes to more than the player's " + GroupedNumber(kPcmStagingBufferBytes) +
             "-byte buffer (at most " + GroupedNumber(kMaxAdpcmAudioBytes) + " bytes a frame)";
    case Limit::kUnknownSoundFormat:
      return "sound format " + GroupedNumber(h.audioFormat) +
             " is unknown to the player: the board is not set up for it";
    case Limit::kFramesMissing: return "playback " + FilmEndsEarlyText(FramesPresent(h), h.frameCount);
    case Limit::kFrameCountCapped:
      // Frames are numbered from 0 here, so the last one played is one below the cap: a cap of 100
      // would read "after frame 99". The total is the frames present, not the header's frameCount.
      return "playback ends after frame " + GroupedNumber(kMaxPlayedFrames - 1) + " of " +
             Counted(FramesPresent(h), "frame", "frames") + ": the player counts frames in 16 bits (" +
             GroupedNumber(kMaxPlayedFrames) + " at most)";
  }
  return "";
}

std::string ReasonWords(Reason reason, FileKind kind, const Header& h) {
  // The low 16 bits are shown as a signed number: 320 stays 320, but 65,535 prints as -1.
  const std::string signedSize =
      std::to_string(static_cast<int16_t>(h.width)) + " x " + std::to_string(static_cast<int16_t>(h.height));
  switch (reason) {
    case Reason::kNone: return "";
    case Reason::kNotFound: return "the file cannot be opened";
    case Reason::kUnknownKind:
      return std::string("not a film: it starts with none of the ") + kSivMagic + ", " + kSjvMagic + " and " +
             kVpkMagic + " headers, and its name does not end in " + FilmExtensions();
    case Reason::kWrongMagic: return NotOfKind(kind);
    case Reason::kBadEmbeddedHeader:
      return std::string("not a VPK film: its ") + kVpkMagic + " header does not hold a " + kSivMagic + " header";
    case Reason::kEndsEarly:
    case Reason::kCommentUnterminated:
      // kUnknownLength is a marker, not a length, so the bracket is dropped rather than printing
      // the marker as a byte count.
      return std::string("the file ends inside its ") + KindName(kind) + " header" +
             (h.fileBytes == FrameIndex::kUnknownLength ? "" : " (it has " + Counted(h.fileBytes, "byte", "bytes") + ")");
    case Reason::kBadPictureSize: return "its header gives a picture of " + signedSize;
    case Reason::kCommentTooLong: return LimitWords(Limit::kCommentTooLong, h);
    case Reason::kPictureTooSmall:
    case Reason::kPictureTooLarge:
      // Too small and too large share this sentence because it gives the whole range. The lower
      // end depends on the layout: 2 bytes for SjV, otherwise the 30,720 bytes of a 128 x 120
      // picture at 2 bytes a pixel.
      return "its header gives pictures of " + Counted(h.videoBytes, "byte", "bytes") + " (the player reads " +
             GroupedNumber(LayoutOf(kind) == Layout::kSjv ? 2 : kVpkPictureBytes) + " to " +
             GroupedNumber(kMaxVideoBytes) + ")";
    case Reason::kPictureBeyondScreens:
      return "its header gives a picture of " + signedSize + ", beyond the " + std::to_string(kLargestScreenWidth) +
             " x " + std::to_string(kLargestScreenHeight) + " screen";
    case Reason::kSoundTooLarge: return LimitWords(Limit::kSoundTooLarge, h);
    case Reason::kAdpcmTooLarge: return LimitWords(Limit::kAdpcmTooLarge, h);
    case Reason::kTableTooLarge: return LimitWords(Limit::kTableTooLarge, h);
    case Reason::kOtherCompression: return "it is compressed other than by VPK";
  }
  return "";
}

}  // namespace kinema::film
