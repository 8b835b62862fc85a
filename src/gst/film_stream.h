// A film as the demuxer hands it out: the header read by the film library
// from the film's first bytes, the player's verdict on it, where each frame's
// record lies, when each frame starts on the sound board's clock, and the
// caps of the picture stream and the sound stream.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

#include "film/frame_index.h"
#include "film/header.h"

namespace kinema::gst {

// The caps names of the two coded streams; the files' own types are
// video/x-kinema-<kind>, so no element that takes these takes a file.
constexpr char kVpkCodesCaps[] = "video/x-kinema-vpk-frame";
constexpr char kAdpcmCodesCaps[] = "audio/x-kinema-adpcm";

// A sync point of either coded stream starts with the state that the frame
// is decoded from, so that any frame can be the first after a seek: a VPK
// frame with the previous picture (FilePixels), an ADPCM frame with the
// decoder's sample and step index (two big-endian 16-bit numbers).
constexpr size_t kVpkReferenceBytes = 30'720;
constexpr size_t kAdpcmStateBytes = 4;

// Decoded ADPCM plays at 16,537.5 Hz, which no integer caps rate says: the
// stream runs at twice that rate with every sample pair written twice, which
// keeps every sample and every time exact.
constexpr int kAdpcmStreamHz = 33'075;

enum class SoundKind : uint8_t { kNone, kAdpcm, kPcm };

struct FilmStream {
  film::Header header;
  uint32_t frames = 0;                 // whole frames in the file; every counted one while its length is unknown
  uint64_t rateNum = 60, rateDen = 1;  // frames a second, reduced
  SoundKind sound = SoundKind::kNone;
  int soundRateHz = 0;                  // of the sound stream
  uint32_t soundBytes = 0;              // of each frame's sound handed out (linear PCM: whole pairs only)

  film::FrameIndex index;               // where each frame's record lies

  // The record's picture part (VPK: the frame's codes), the whole record, and
  // where it starts (frame `frames`: where the last one ends).
  uint32_t PictureBytes(uint32_t frame) const { return index.PictureBytes(frame); }
  uint64_t RecordBytes(uint32_t frame) const { return index.RecordBytes(frame); }
  uint64_t RecordStart(uint32_t frame) const { return index.RecordStart(frame); }
  bool vpk() const;
  GstClockTime FrameStart(uint64_t frame) const;  // frame `frames` starts where the film ends
  GstClockTime Duration() const { return FrameStart(frames); }
  // The frame whose time holds `time` (the last frame for any time past it).
  uint32_t FrameAt(GstClockTime time) const;

  GstCaps* PictureCaps() const;
  GstCaps* SoundCaps() const;  // nullptr without sound
  std::string Title() const;   // the comment in UTF-8
  const char* PictureCodec() const;
  const char* SoundCodec() const;
};

enum class Opening : uint8_t { kReady, kNeedMore, kRefused };

// Reads the header of a film of `kind` (its layout's, and its name in tags) from
// its first `count` bytes. kNeedMore while the header may lie past them and
// `complete` is false; kRefused (with `why`) for a film the player refuses
// or that gives no frame rate. `fileBytes` 0: the film's length is unknown.
Opening OpenFilmStream(const uint8_t* bytes, size_t count, bool complete, film::FileKind kind, uint64_t fileBytes,
                       FilmStream& out, std::string& why);

// Bytes of a header past which no film the player takes has its first frame.
constexpr size_t kLargestHeaderBytes = 256 * 1024;

}  // namespace kinema::gst
