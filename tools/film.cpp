/*
 * Reads a film's header by the kind that its extension gives, and derives from it where the
 * frames' records lie, what the player would object to, and each frame's picture and sound.
 * FilmReader must be opened before it is asked for anything; the bytes that its SoundBytes returns
 * are what SoundDecoder turns into samples. Pictures and ADPCM sound go through the player's own
 * routines. VPK pictures and ADPCM sound build on the frames before, so both classes carry state
 * between calls and work best when frames are taken in order.
 */
#include "film.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/app/program_state.h"
#include "host/console.h"
#include "machine/machine.h"
#include "dos/movie/movie_header.h"
#include "dos/movie/pixels.h"
#include "player_pictures.h"
#include "dos/sound/audio_frames.h"

namespace kinema::tools {

namespace {

// 6 + 4 + 2 + 2 + 4 + 31 bytes: what ReadVpk takes before the embedded SiV header.
constexpr uint32_t kVpkHeaderPrefix = 49;   // magic, X, N and the unused fields

std::string Lower(std::string text) {
  // The cast matters for bytes above 0x7F: as negative values they would be outside what tolower
  // accepts.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Sequential header reading with the player's running offset, that notices a
// file ending early.
class HeaderCursor {
 public:
  // The file must stand at its start, since the offset is counted from 0 and not asked of the
  // file.
  HeaderCursor(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  uint64_t offset() const { return offset_; }
  bool Bytes(void* out, size_t count) {
    // Compared with what is left, not added to the offset, so that a huge count cannot wrap round
    // and pass.
    if (count > size_ - std::min(size_, offset_)) return Fail();
    if (std::fread(out, 1, count, file_) != count) return Fail();
    offset_ += count;
    return true;
  }
  bool Skip(uint64_t count) {
    // fseek goes past the end of a file without complaint, so a length from a damaged header has
    // to be caught here.
    if (count > size_ - std::min(size_, offset_)) return Fail();
    offset_ += count;
    return std::fseek(file_, static_cast<long>(offset_), SEEK_SET) == 0 || Fail();
  }
  bool U32(uint32_t& value) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    // Numbers are big-endian: the bytes 00 00 78 00 give 30,720.
    value = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return true;
  }
  bool U16(uint16_t& value) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    value = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return true;
  }
  // Stays true after the first failure, which lets the readers tell a file that is too short from
  // one with the wrong magic.
  bool ended() const { return ended_; }

 private:
  bool Fail() {
    ended_ = true;
    return false;
  }
  std::FILE* file_;
  uint64_t size_;
  uint64_t offset_ = 0;
  bool ended_ = false;
};

bool ReadMagic(HeaderCursor& in, const char* magic, size_t length) {
  char bytes[8] = {};
  return in.Bytes(bytes, length) && std::memcmp(bytes, magic, length) == 0;
}

// The newline that ends the comment is consumed but not stored. The length is not limited here;
// JudgeFilm reports a comment too long for the player.
bool ReadComment(HeaderCursor& in, std::string& comment) {
  comment.clear();
  for (;;) {
    char c;
    if (!in.Bytes(&c, 1)) return false;
    if (c == '\n') return true;
    comment.push_back(c);
  }
}

// From the poster on, shared by SiV and SjV.
bool ReadBody(HeaderCursor& in, FilmHeader& h) {
  h.posterOffset = in.offset();
  // The chain follows the order of the fields in the file and stops at the first that fails.
  // videoBytes must be set already, as it is the poster's length. The comma expression notes where
  // the header ends without affecting the result; for a VPK film ReadVpk replaces that offset
  // afterwards.
  return in.Skip(h.videoBytes) && in.U32(h.compressionWord1) && in.U32(h.compressionWord2) &&
         in.U32(h.audioBytes) && in.Skip(h.audioBytes) && in.U32(h.frameInterval) && in.U32(h.audioFormat) &&
         in.U32(h.frameCount) && ((h.firstFrameOffset = in.offset()), true);
}

enum class Outcome { kOk, kWrongMagic, kEnded };

Outcome ReadSiv(HeaderCursor& in, FilmHeader& h) {
  if (!ReadMagic(in, "SiV", 3)) return in.ended() ? Outcome::kEnded : Outcome::kWrongMagic;
  if (!ReadComment(in, h.comment) || !in.U32(h.videoBytes) || !ReadBody(in, h)) return Outcome::kEnded;
  return Outcome::kOk;
}

Outcome ReadSjv(HeaderCursor& in, FilmHeader& h) {
  if (!ReadMagic(in, "SjV", 3)) return in.ended() ? Outcome::kEnded : Outcome::kWrongMagic;
  // The height stands before the width in the file.
  if (!ReadComment(in, h.comment) || !in.U16(h.height) || !in.U16(h.width)) return Outcome::kEnded;
  // A height of 0 means 192 x 128 at two bytes a pixel, 49,152 bytes, whatever width the file
  // gave.
  if (h.height == 0) {
    h.width = 192;
    h.height = 128;
    h.videoBytes = 49152;
  } else {
    // Both sides count as signed 16-bit numbers. 320 x 240 gives 153,600 bytes; a width of 0xFFFF
    // with a height of 1 gives -2, stored as 4,294,967,294, a length that ReadBody cannot skip in
    // a smaller file.
    h.videoBytes = static_cast<uint32_t>(int32_t{static_cast<int16_t>(h.width)} * static_cast<int16_t>(h.height) * 2);
  }
  return ReadBody(in, h) ? Outcome::kOk : Outcome::kEnded;
}

Outcome ReadVpk(HeaderCursor& in, FilmHeader& h) {
  if (!ReadMagic(in, "VPK001", 6)) return in.ended() ? Outcome::kEnded : Outcome::kWrongMagic;
  uint16_t count = 0;
  uint32_t unused = 0;
  if (!in.U32(h.embeddedHeaderBytes) || !in.Skip(2) || !in.U16(count) || !in.U32(unused) || !in.Skip(31)) {
    return Outcome::kEnded;
  }
  Outcome inner = ReadSiv(in, h);
  if (inner != Outcome::kOk) return inner;
  std::vector<uint8_t> table(size_t{count} * 2);
  if (!in.Bytes(table.data(), table.size())) return Outcome::kEnded;
  h.frameSizes.resize(count);
  for (size_t i = 0; i < count; ++i) h.frameSizes[i] = GetBigEndian16(&table[2 * i]);
  // The player places frame 0 by X and the table's length, not by where the
  // embedded header really ends.
  const int32_t tableBytes = static_cast<int16_t>(static_cast<uint16_t>(2 * count));
  // The table's length is taken as a signed 16-bit number: 100 entries add 200 bytes, but 20,000
  // entries make 40,000 - 65,536 and so move frame 0 back by 25,536 bytes.
  h.firstFrameOffset = static_cast<uint32_t>(static_cast<int32_t>(h.embeddedHeaderBytes) + tableBytes +
                                             static_cast<int32_t>(kVpkHeaderPrefix));
  return Outcome::kOk;
}

// Catches what the player prints while it looks at a film.
class ConsoleCapture : public machine::Host {
 public:
  // Kept as raw bytes and converted by JudgeFilm when complete, so a two-byte character split
  // between calls still comes out whole.
  void ConsoleOut(const char* bytes, size_t count) override { text.append(bytes, count); }
  std::string text;
};

}  // namespace

// Goes by the name alone, in either case; whether the contents agree is found out when the magic
// is read. The dot must be in the last name, so "a.vpk/film" gives 0.
uint16_t KindOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string ext = Lower(path.substr(dot));
  if (ext == ".vdt") return kVdt;
  if (ext == ".v16") return kV16;
  if (ext == ".vpk") return kVpk;
  if (ext == ".svd") return kSvd;
  if (ext == ".svx") return kSvx;
  return 0;
}

const char* KindName(uint16_t kind) {
  // Indexed by kind, so the order has to follow the values of the kind constants, with 0 for a
  // name that is no film's.
  static const char* const names[] = {"?", "VDT", "V16", "VPK", "SVD", "SVX"};
  return kind <= 5 ? names[kind] : "?";
}

bool ReadFilmHeader(const std::string& path, FilmHeader& header, std::string& error) {
  header = FilmHeader{};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The size from fstat bounds every header read and the count of frames, and a pipe or device has
  // no such size.
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(file);
    error = path + ": not a regular file";
    return false;
  }
  header.fileBytes = static_cast<uint64_t>(st.st_size);
  const uint16_t kind = KindOfPath(path);
  if (kind == 0) {
    std::fclose(file);
    error = path + ": not a film: the name must end in .VDT, .V16, .VPK, .SVD or .SVX";
    return false;
  }
  // VPK has its own reader, SVD and SVX share the SjV one, and VDT and V16 the SiV one.
  HeaderCursor in(file, header.fileBytes);
  Outcome outcome = kind == kVpk ? ReadVpk(in, header) : (kind == kSvd || kind == kSvx) ? ReadSjv(in, header)
                                                                                      : ReadSiv(in, header);
  std::fclose(file);
  const char* magic = kind == kVpk ? "VPK001 (with a SiV header inside)" : (kind == kSvd || kind == kSvx) ? "SjV" : "SiV";
  switch (outcome) {
    case Outcome::kWrongMagic:
      error = path + ": not a " + KindName(kind) + " film: it does not start with the " + magic + " header";
      return false;
    case Outcome::kEnded:
      error = path + ": the file ends inside its " + KindName(kind) + " header (" + std::to_string(header.fileBytes) +
              " bytes)";
      return false;
    case Outcome::kOk:
      break;
  }
  // Set last: after a failure the other fields may be partly filled, but the kind has not been
  // given.
  header.kind = kind;
  return true;
}

uint32_t PictureBytes(const FilmHeader& h) { return h.kind == kVpk ? kVpkPictureBytes : h.videoBytes; }
// VPK pictures are 128 x 120 whatever the embedded header says. A SiV header holds no width or
// height, so VDT and V16 films keep the values FilmHeader starts with.
int PictureWidth(const FilmHeader& h) { return h.kind == kVpk ? 128 : h.width; }
int PictureHeight(const FilmHeader& h) { return h.kind == kVpk ? 120 : h.height; }

uint32_t FramesPresent(const FilmHeader& h) {
  uint64_t offset = h.firstFrameOffset;
  uint32_t frames = 0;
  if (h.kind == kVpk) {
    const uint32_t limit = std::min<uint32_t>(h.frameCount, static_cast<uint32_t>(h.frameSizes.size()));
    // A frame counts when its picture and sound both end within the file. With frame 0 at 1,000,
    // sound of 100 bytes and sizes 400 and 600, the ends are 1,500 and 2,200, so a file of 2,000
    // bytes holds one frame.
    for (; frames < limit; ++frames) {
      offset += uint64_t{h.frameSizes[frames]} + h.audioBytes;
      if (offset > h.fileBytes) break;
    }
    return frames;
  }
  const uint64_t record = uint64_t{h.videoBytes} + h.audioBytes;
  // Keeps the division below from dividing by zero and the subtraction from wrapping. With records
  // of 32,720 bytes, 100,000 bytes after the header hold 3 frames; the remaining 1,840 bytes are
  // dropped.
  if (record == 0 || h.fileBytes < offset) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(h.frameCount, (h.fileBytes - offset) / record));
}

SoundFormat SoundOf(const FilmHeader& h) {
  if (h.audioBytes == 0) return {};
  switch (h.audioFormat) {
    // The rate is in thousandths of a hertz, which leaves room for the 16,537.5 Hz of ADPCM. That
    // is faster than the recording; the extra pairs that PairsPerFrame counts make up nearly all
    // of the difference.
    case kAdpcm: return {true, 16537500, "ADPCM 4-bit mono, recorded at 15,600 Hz"};
    case kPcm44100: return {true, 44100000, "linear PCM 16-bit stereo, 44,100 Hz"};
    case kPcm33075: return {true, 33075000, "linear PCM 16-bit stereo, 33,075 Hz"};
    default: return {};
  }
}

uint32_t PairsPerFrame(const FilmHeader& h) {
  // Two pairs for each byte and one more for every 17 of those, rounded down. 1,934 bytes give
  // 3,868 + 227 = 4,095 pairs, or 16,380 bytes at four a pair; 1,935 bytes give 16,388, more than
  // the player's 16,384-byte buffer.
  if (h.audioFormat == kAdpcm) return 2 * h.audioBytes + 2 * h.audioBytes / 17;
  return h.audioBytes / 4;
}

// Judges in two ways: the player's own OpenMovie is run on the path and what it prints becomes the
// refusal, then the header is compared with the player's limits, which are gathered without
// stopping at the first. A null header, for a film whose header could not be read, gives the
// refusal alone.
PlayerVerdict JudgeFilm(const std::string& path, const FilmHeader* h) {
  PlayerVerdict verdict;
  {
    // Declared before the machine that holds a pointer to it, so that it is destroyed after it.
    ConsoleCapture capture;
    machine::Machine pc(machine::MachineConfig{}, &capture);
    machine::ScopedMachine attach(pc);
    // The player keeps its state in globals; they are reset before and after, so that one film's
    // judgement does not depend on another's.
    ResetProgramState();
    uint16_t result = OpenMovie(path.c_str());
    if (result == 0 && movieHeader.compressionWord1 != 0 && movieHeader.compressionWord2 != 0) {
      // The entry sequence refuses every compression but VPK's.
      capture.text += "VPK\x88\xc8\x8a\x4f\x82\xcc\x88\xb3\x8f\x6b\x8c\x60\x8e\xae\x82\xc9\x82\xcd\x91\xce\x89\x9e"
                      "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1.\n";  // VPK以外の圧縮形式には対応していません.
    } else if (result == 0) {
      // An empty text means that the player takes the film, so anything it printed on the way to
      // success must go.
      capture.text.clear();
    }
    ResetProgramState();
    if (result != 0 && capture.text.empty()) capture.text = "(the player refuses the film without a message)\n";
    verdict.refusal = SjisToUtf8(capture.text);
    while (!verdict.refusal.empty() && verdict.refusal.back() == '\n') verdict.refusal.pop_back();
  }
  if (h == nullptr) return verdict;
  auto limit = [&](std::string text) { verdict.limits.push_back(std::move(text)); };
  if (h->comment.size() > kMaxCommentBytes) {
    limit("the comment (" + GroupedNumber(h->comment.size()) + " bytes) does not fit the player's 2,047 bytes");
  }
  if (h->frameInterval == 0 || h->frameInterval > 60) {
    limit("frame interval " + GroupedNumber(h->frameInterval) + " is outside 1..60: the player cannot pace it");
  }
  if (h->videoBytes > kMaxVideoBytes) {
    limit("a picture of " + GroupedNumber(h->videoBytes) + " bytes does not fit the player's 65,535-byte buffer");
  }
  if (h->kind == kVpk) {
    if (h->videoBytes != kVpkPictureBytes) {
      limit("the VPK header gives pictures of " + GroupedNumber(h->videoBytes) +
            " bytes; the player decodes 30,720 bytes into buffers of that size");
    }
    if (h->frameSizes.size() > kMaxFrameSizeCount) {
      limit("the size table has " + GroupedNumber(h->frameSizes.size()) + " entries; the player holds 16,383");
    }
    if (h->frameSizes.size() < h->frameCount) {
      limit("the size table has " + GroupedNumber(h->frameSizes.size()) + " entries for " +
            GroupedNumber(h->frameCount) + " frames");
    }
    uint32_t biggest = 0;
    // Looks at the whole table, including entries beyond the frame count.
    for (uint16_t size : h->frameSizes) biggest = std::max<uint32_t>(biggest, size);
    if (biggest > h->videoBytes) {
      limit("a compressed frame of " + GroupedNumber(biggest) + " bytes does not fit the player's " +
            GroupedNumber(h->videoBytes) + "-byte read buffer");
    }
  } else if (h->kind == kVdt || h->kind == kV16) {
    if (h->videoBytes != kVpkPictureBytes) {
      limit("the header gives pictures of " + GroupedNumber(h->videoBytes) + " bytes; " + KindName(h->kind) +
            " pictures are 128 x 120 (30,720 bytes)");
    }
  } else if (h->kind == kSvd || h->kind == kSvx) {
    if (h->width > 640 || h->height > 400) {
      limit("a picture of " + GroupedNumber(h->width) + " x " + GroupedNumber(h->height) +
            " does not fit the 640 x 400 screen");
    }
    // 200 lines are 12 bands and 8 lines over, so the last 8 are reported. A height of 120 also
    // leaves 8 over but is exempt.
    if (h->height != 120 && h->height % 16 != 0) {
      limit("the player draws pictures in bands of 16 lines: the last " + GroupedNumber(h->height % 16) +
            " of " + GroupedNumber(h->height) + " lines are drawn from past the picture");
    }
  }
  if (h->audioBytes > kRawAudioBufferBytes) {
    limit("a frame's sound (" + GroupedNumber(h->audioBytes) + " bytes) does not fit the player's 15,000-byte buffer");
  }
  if (h->audioFormat == kAdpcm && h->audioBytes > kMaxAdpcmAudioBytes) {
    limit("a frame's ADPCM sound (" + GroupedNumber(h->audioBytes) +
          " bytes) decodes to more than the player's 16,384-byte buffer (at most 1,934 bytes a frame)");
  }
  if (h->audioFormat != kAdpcm && h->audioFormat != kPcm44100 && h->audioFormat != kPcm33075 && h->audioBytes != 0) {
    limit("sound format " + GroupedNumber(h->audioFormat) + " is unknown to the player: the board is not set up for it");
  }
  const uint32_t present = FramesPresent(*h);
  // Says nothing where the table's shortness, reported above, already explains the gap. With 100
  // frames counted, 80 table entries and 80 frames present there is one message; with 79 present
  // there are two.
  if (present < h->frameCount && !(h->kind == kVpk && h->frameSizes.size() < h->frameCount && present == h->frameSizes.size())) {
    limit("the file holds " + GroupedNumber(present) + " whole frames of the " + GroupedNumber(h->frameCount) +
          " that the header counts");
  }
  return verdict;
}

FilmReader::~FilmReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FilmReader::Open(const std::string& path, std::string& error) {
  if (!ReadFilmHeader(path, header_, error)) return false;
  // Opened anew, since ReadFilmHeader closes the file it read from.
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  framesPresent_ = FramesPresent(header_);
  if (header_.kind == kVpk) {
    // VPK records differ in length: their offsets from the size table (at
    // most 65,535 of them).
    recordOffsets_.resize(framesPresent_);
    // Each offset is where a frame's picture begins; its sound follows directly.
    uint64_t offset = header_.firstFrameOffset;
    for (uint32_t i = 0; i < framesPresent_; ++i) {
      recordOffsets_[i] = offset;
      offset += header_.frameSizes[i] + uint64_t{header_.audioBytes};
    }
  }
  if (header_.kind == kVpk) {
    // Both decode buffers start cleared, as the playback loop leaves them.
    decodeEven_.assign(kVpkPictureBytes, 0);
    decodeOdd_.assign(kVpkPictureBytes, 0);
  }
  return true;
}

// The frame must be below framesPresent_, which the callers check, as the table lookup does not.
// The arithmetic is 64-bit because 200,000 records of 32,720 bytes already pass 4 GiB.
uint64_t FilmReader::RecordOffset(uint32_t frame) const {
  if (header_.kind == kVpk) return recordOffsets_[frame];
  return header_.firstFrameOffset + uint64_t{frame} * (uint64_t{header_.videoBytes} + header_.audioBytes);
}

// Seeks each time, so pictures and sound can be read in any order. A short read is a failure, and
// may leave part of the buffer overwritten.
bool FilmReader::ReadAt(uint64_t offset, uint8_t* bytes, size_t count, std::string& error) {
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(bytes, 1, count, file_) != count) {
    error = path_ + ": cannot read " + std::to_string(count) + " bytes at offset " + std::to_string(offset);
    return false;
  }
  return true;
}

// The poster is stored uncompressed even in a VPK film, so its length is videoBytes. The decode
// buffers are untouched, and a run of Picture calls can go on afterwards.
bool FilmReader::Poster(std::vector<uint8_t>& screenPixels, std::string& error) {
  readBuffer_.assign(header_.videoBytes, 0);
  if (!ReadAt(header_.posterOffset, readBuffer_.data(), readBuffer_.size(), error)) return false;
  screenPixels.assign(header_.videoBytes, 0);
  ConvertPixels(screenPixels.data(), readBuffer_.data(), static_cast<int32_t>(header_.videoBytes));
  screenPixels.resize(static_cast<size_t>(PictureWidth(header_)) * PictureHeight(header_) * 2, 0);
  return true;
}

bool FilmReader::Picture(uint32_t frame, std::vector<uint8_t>& screenPixels, std::string& error) {
  if (frame >= framesPresent_) {
    error = path_ + ": frame " + std::to_string(frame) + " is not in the file";
    return false;
  }
  if (header_.kind != kVpk) {
    readBuffer_.resize(header_.videoBytes);
    if (!ReadAt(RecordOffset(frame), readBuffer_.data(), readBuffer_.size(), error)) return false;
    screenPixels.assign(header_.videoBytes, 0);
    ConvertPixels(screenPixels.data(), readBuffer_.data(), static_cast<int32_t>(header_.videoBytes));
    // A SiV header may give a picture size other than 128 x 120: what it
    // lacks stays black.
    screenPixels.resize(static_cast<size_t>(PictureWidth(header_)) * PictureHeight(header_) * 2, 0);
    return true;
  }
  // A VPK frame builds on the one before, so going back means starting again at frame 0. After
  // frame 5, asking for 8 decodes 6, 7 and 8; asking for 3, or for 5 again, clears both buffers
  // and decodes from the start.
  if (static_cast<int64_t>(frame) <= lastDecoded_) {
    std::fill(decodeEven_.begin(), decodeEven_.end(), 0);
    std::fill(decodeOdd_.begin(), decodeOdd_.end(), 0);
    lastDecoded_ = -1;
  }
  for (uint32_t i = static_cast<uint32_t>(lastDecoded_ + 1); i <= frame; ++i) {
    readBuffer_.resize(header_.frameSizes[i]);
    if (!ReadAt(recordOffsets_[i], readBuffer_.data(), readBuffer_.size(), error)) return false;
    // The two buffers take turns: frame 4 is decoded into the even one with frame 3 in the odd one
    // as its predecessor. Frame 0 finds a cleared predecessor.
    uint8_t* current = (i % 2 == 0 ? decodeEven_ : decodeOdd_).data();
    const uint8_t* previous = (i % 2 == 0 ? decodeOdd_ : decodeEven_).data();
    DecodeWithPlayer(current, previous, readBuffer_.data(), readBuffer_.size());
    // Moved on after each frame, so that when a read fails the next call resumes behind the last
    // frame decoded.
    lastDecoded_ = i;
  }
  screenPixels.assign(kVpkPictureBytes, 0);
  ConvertPixels(screenPixels.data(), (frame % 2 == 0 ? decodeEven_ : decodeOdd_).data(), static_cast<int32_t>(kVpkPictureBytes));
  return true;
}

bool FilmReader::SoundBytes(uint32_t frame, std::vector<uint8_t>& bytes, std::string& error) {
  if (frame >= framesPresent_) {
    error = path_ + ": frame " + std::to_string(frame) + " is not in the file";
    return false;
  }
  // The sound stands behind the picture in the record, and a VPK picture's length differs from
  // frame to frame.
  const uint64_t picture = header_.kind == kVpk ? header_.frameSizes[frame] : header_.videoBytes;
  bytes.resize(header_.audioBytes);
  return ReadAt(RecordOffset(frame) + picture, bytes.data(), bytes.size(), error);
}

SoundDecoder::SoundDecoder(const FilmHeader& header)
    : audioFormat_(header.audioFormat), audioBytes_(header.audioBytes) {
  // Sized for one frame of the header's audioBytes, so Decode expects frames of that length, as
  // SoundBytes gives them.
  staging_.resize(DecodedAdpcmLength(audioBytes_));
}

// Needed before decoding a frame that does not follow the last one, because ADPCM state runs on
// from frame to frame.
void SoundDecoder::Reset() {
  sample_ = 0;
  stepIndex_ = 0;
}

void SoundDecoder::Decode(const std::vector<uint8_t>& frameBytes, std::vector<int16_t>& samples) {
  samples.clear();
  const uint8_t* bytes = frameBytes.data();
  size_t count = frameBytes.size();
  if (audioFormat_ == kAdpcm) {
    // The player's own decoder, with its state carried from frame to frame.
    adpcmSample = sample_;
    adpcmStepIndex = stepIndex_;
    const size_t written = DecodeAdpcmBytes(staging_.data(), staging_.size(), bytes, count);
    // Taken back after each frame, so that several decoders can use the player's shared variables
    // in turn.
    sample_ = adpcmSample;
    stepIndex_ = adpcmStepIndex;
    bytes = staging_.data();
    count = written;
  } else if (audioFormat_ != kPcm44100 && audioFormat_ != kPcm33075) {
    // An unknown format gives no samples, and is not reported as an error.
    return;
  }
  samples.resize(count / 2);
  // Samples are big-endian, the ADPCM decoder's output included: 12 34 in hexadecimal gives 4,660.
  // An odd last byte is ignored.
  for (size_t i = 0; i + 1 < count; i += 2) samples[i / 2] = static_cast<int16_t>(bytes[i] << 8 | bytes[i + 1]);
  // Leaves whole left and right pairs: 10 bytes make 5 samples, of which 4 are kept.
  if (samples.size() % 2 == 1) samples.pop_back();
}

std::string SjisToUtf8(const std::string& sjis) { return host::SjisToUtf8(sjis.data(), sjis.size()); }

// Returns false, with the result empty, where the text is not valid UTF-8 or has a character that
// CP932 lacks.
bool Utf8ToSjis(const std::string& utf8, std::string& sjis) {
  sjis.clear();
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  // A CP932 character takes at most two bytes and a UTF-8 one at least one, so twice the input is
  // always room enough.
  std::vector<char> out(in.size() * 2 + 16);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return false;
  sjis.assign(out.data(), static_cast<size_t>(outPtr - out.data()));
  return true;
}

std::string GroupedNumber(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one with 6 left and
    // one with 3 left, giving 1,234,567. The test for the first digit keeps 123 from becoming
    // ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace kinema::tools
