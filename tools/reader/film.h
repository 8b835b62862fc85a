// Films as the tools see them: the header read with full checks, the frames
// decoded exactly as the player decodes them, and what would stop the player.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "film/adpcm.h"
#include "film/frame_index.h"
#include "film/header.h"
#include "film/header_reader.h"
#include "film/player_check.h"
#include "film/recognition.h"

namespace kinema::tools {

// The header as the film library reads it (every field, however large).
using FilmHeader = film::Header;

// The film library's kinds and sound formats, by their own names.
using film::kAdpcm;
using film::kPcm33075;
using film::kPcm44100;
using film::kSvd;
using film::kSvx;
using film::kV16;
using film::kVdt;
using film::kVpk;

// The kind that the player gives a file name by its extension (any case);
// 0 for any other extension.
uint16_t KindOfPath(const std::string& path);
using film::KindName;  // "VDT", ... or "?"
// The extensions of the five kinds, as a message lists them: ".VDT, .V16,
// .VPK, .SVD or .SVX".
std::string FilmExtensions();

// The verdict on the file at `path` (film/recognition.h) before it is opened
// as a film: by its name alone when it is no regular file that can be read.
film::KindVerdict KnowFilmAt(const std::string& path);

// Frames whose records lie whole in the file (and, for VPK, in the table).
using film::FramesPresent;
// Bytes of one picture as the player converts it (30,720 after a VPK decode).
uint32_t PictureBytes(const FilmHeader& header);
int PictureWidth(const FilmHeader& header);
int PictureHeight(const FilmHeader& header);

// Sound as the board plays it.
struct SoundFormat {
  bool present = false;
  uint32_t rateMilliHz = 0;  // the board's rate
  std::string name;
};
SoundFormat SoundOf(const FilmHeader& header);
// Sample pairs that one frame's sound becomes on the board.
uint32_t PairsPerFrame(const FilmHeader& header);

// What the player does with the film: the message it prints when it refuses
// it (UTF-8; empty when it accepts it) and the limits that it would run into
// while playing.
struct PlayerVerdict {
  std::string refusal;
  std::string hint;  // for a film known by its content: the player's rule, which its name does not meet
  std::vector<std::string> limits;
  bool framesCapped = false;  // one of the limits: the film is longer than the player's frame counter reaches
  bool Playable() const { return refusal.empty() && limits.empty(); }
  // Playable but for its length: the player plays its first frames.
  bool PlayableAsFarAsItCounts() const { return refusal.empty() && limits.size() == (framesCapped ? 1u : 0u); }
};

// A film opened once: its header read and checked by the player's open
// sequence, then its frames read in any order, VPK pictures decoded against
// the previous one as the playback loop does, and the sound of each frame.
class FilmReader {
 public:
  FilmReader() = default;
  ~FilmReader();
  FilmReader(const FilmReader&) = delete;
  FilmReader& operator=(const FilmReader&) = delete;

  // Opens the film and reads its header as the kind its name gives, or, when
  // the file does not begin as that kind does, as the kind its content names
  // (film/recognition.h); the error says what is wrong (a file that cannot be
  // opened, one that neither its name nor its content makes a film, a magic
  // that does not match the extension, a file that ends inside its header).
  Status Open(const std::string& path) { return Open(path, path); }
  // The same on `file` as the film at `path`, which gives the kind by its
  // name and which the messages name: a film still being written, opened by
  // its /proc/self/fd/N before it takes its name.
  Status Open(const std::string& file, const std::string& path);
  const FilmHeader& header() const { return header_; }
  // How the kind was known; its ContentNote is what a tool says of it.
  const film::KindVerdict& kind() const { return kind_; }
  // Where each frame's record lies, over the frames the file holds whole
  // (none before Open has succeeded).
  const film::FrameIndex& frames() const { return index_; }
  // "FILM: read as a VPK film by its content (...)", or "" when the name
  // gave the kind.
  std::string KindNote() const;
  // Whether the name's extension is that of the kind the film holds: an
  // error ("not a VDT film: ...", and the player's refusal) when it names
  // another kind.
  Status CheckName() const;
  // What the player does with the film, from the same reading: its refusal
  // (also after a failed Open, where the player says one) and, once Open has
  // succeeded, the limits it runs into.
  PlayerVerdict Verdict() const;
  // Whether the film's pictures and sound may be read: only when the
  // player's header reader finds nothing to refuse (the pictures and sound
  // then fit the player's buffers, so no header asks for more); else what
  // it refuses, and the player's message. Poster, Picture and SoundBytes
  // fail with the same error.
  Status CheckReadable() const;

  // The picture of `frame` (any order; a VPK film decodes from frame 0 up
  // when asked to go back) as ScreenPixels, little-endian 5:5:5, PictureBytes
  // bytes.
  Status Picture(uint32_t frame, std::vector<uint8_t>& screenPixels);
  Status Poster(std::vector<uint8_t>& screenPixels);
  // The frame's sound bytes as stored.
  Status SoundBytes(uint32_t frame, std::vector<uint8_t>& bytes);

 private:
  Status ReadAt(uint64_t offset, uint8_t* bytes, size_t count);
  void Close();
  std::FILE* file_ = nullptr;
  std::string path_;
  FilmHeader header_;
  film::KindVerdict kind_;
  film::Reason refusal_ = film::Reason::kNone;  // the player's open and entry sequences'
  film::Reason headerFault_ = film::Reason::kNone;  // the header reader's own
  film::FrameIndex index_;
  std::vector<uint8_t> readBuffer_;
  std::vector<uint8_t> decodeEven_, decodeOdd_;
  int64_t lastDecoded_ = -1;
};

// Turns one frame's sound after another into the board's 16-bit stereo
// samples (host order, left and right), as the player prepares them.
class SoundDecoder {
 public:
  explicit SoundDecoder(const FilmHeader& header);
  void Reset();
  void Decode(const std::vector<uint8_t>& frameBytes, std::vector<int16_t>& samples);

 private:
  uint32_t audioFormat_;
  uint32_t audioBytes_;
  film::AdpcmDecoder adpcm_;  // carried from frame to frame
  std::vector<uint8_t> staging_;
};

// Shift-JIS to UTF-8 and back (code page 932). The reverse fails for text
// that has no Shift-JIS form.
std::string SjisToUtf8(const std::string& sjis);
bool Utf8ToSjis(const std::string& utf8, std::string& sjis);

}  // namespace kinema::tools
