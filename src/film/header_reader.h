// The one reader of the three container layouts, and the reasons for which
// the player refuses a film before it plays it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "film/header.h"

namespace kinema::film {

enum class Reason : uint8_t {
  kNone = 0,
  // Before a header is read (the player's open sequence).
  kNotFound,     // the file cannot be opened
  kUnknownKind,  // the extension names no film kind
  // The header is malformed: its layout cannot be read to the end, or its
  // numbers describe nothing that can be drawn.
  kWrongMagic,           // the file does not start with its kind's magic
  kEndsEarly,            // the file ends inside the header
  kCommentUnterminated,  // the comment never meets its line feed
  kBadEmbeddedHeader,    // VPK: the header inside is not SiV
  kBadPictureSize,       // SjV: a width or height of 0 or below
  // The header is sound, but beyond what the player's buffers and screens
  // hold.
  kCommentTooLong,        // more than kMaxCommentBytes
  kPictureTooSmall,       // SiV: below the 128 x 120 picture that is drawn from it
  kPictureTooLarge,       // more than kMaxVideoBytes
  kPictureBeyondScreens,  // SjV: wider or taller than either screen mode
  kSoundTooLarge,         // more than kRawAudioBufferBytes a frame
  kAdpcmTooLarge,         // ADPCM that decodes to more than kPcmStagingBufferBytes
  kTableTooLarge,         // VPK: more than kMaxFrameSizeCount entries
  // After the header is read (the player's entry sequence).
  kOtherCompression,  // compressed, and not by the VPK container
};

// The header's layout could not be read to its end (the record is partial).
bool IsUnreadable(Reason reason);
bool IsMalformed(Reason reason);      // kWrongMagic .. kBadPictureSize
bool IsBeyondPlayer(Reason reason);   // kCommentTooLong .. kTableTooLarge

// Reads the header of a film of `kind` from the current position of `file`
// (at the start of the film) into `header`, every field that its layout
// holds, and returns why the player's header reader refuses it: the first
// fault of the layout, else the first of its numbers that the player cannot
// use (CheckHeader), else kNone. header.kind is set when the layout was read
// whole (the reason is not IsUnreadable); header.fileBytes is left alone.
Reason ReadHeader(std::FILE* file, FileKind kind, Header& header);

// The checks of the player's header reader on a header whose layout was read
// whole: malformed numbers first in the order the reader meets them, then
// the limits of the player's buffers.
Reason CheckHeader(const Header& header, FileKind kind);

// Whether the player's buffers hold a frame's sound of `audioBytes` in
// `audioFormat`: kSoundTooLarge, kAdpcmTooLarge or kNone. The last check of
// CheckHeader, which the playback loop makes again before it plays a film.
Reason CheckSound(uint32_t audioFormat, uint32_t audioBytes);

// The player's open sequence: opens `path` (kNotFound, also when it is not a
// regular file: a FIFO, a device, a directory), takes the kind from
// its extension (kUnknownKind), reads the header and closes the file again.
// header.fileBytes is the file's length.
Reason ReadFilm(const char* path, Header& header);
// The same sequence on `file`, the film at `path` that the caller has opened
// (and closes): the kind from the extension, then the header.
Reason ReadFilm(std::FILE* file, const char* path, Header& header);

// What the entry sequence refuses in a header the reader accepted.
Reason CheckEntry(const Header& header);

}  // namespace kinema::film
