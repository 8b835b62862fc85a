// The three container layouts: SiV (.VDT, .V16), SjV (.SVD, .SVX) and VPK001
// (.VPK, a SiV header inside and a table of compressed picture sizes).
//
// The reader reads every field the layout holds, however large the numbers,
// and notes the first fault of the layout (a wrong magic, a file that ends
// early); the player's limits are checked on the whole record afterwards, so
// that a header whose only fault is the size of the player's buffers is told
// apart from a malformed one.
#include "film/header_reader.h"

#include <sys/stat.h>

#include <cstring>

#include "film/limits.h"
#include "film/regular_file.h"
#include "film/seek.h"

namespace kinema::film {

namespace {

// The file while a header is read from it: `offset` is the absolute file
// offset of the next byte, and `endReached` is set by the first read that
// meets the end of the file.
struct Cursor {
  std::FILE* file;
  uint64_t offset = 0;
  bool endReached = false;

  bool Bytes(void* bytes, size_t count) {
    size_t got = std::fread(bytes, 1, count, file);
    offset += count;
    if (got == count) return true;
    endReached = true;
    return false;
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  }
  uint16_t U16() {
    uint8_t b[2] = {};
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
  }
  // Moves forward over a block; a block that runs past the end of the file
  // is noticed by the next read, since every skipped block has fields after
  // it.
  void Skip(uint64_t count) {
    if (!SeekBy(file, count)) endReached = true;
    offset += count;
  }
};

// The first fault met, or kNone.
Reason MagicFault(Cursor& in, const char* magic) {
  char bytes[8] = {};
  const size_t length = std::strlen(magic);
  if (!in.Bytes(bytes, length)) return Reason::kEndsEarly;
  return std::memcmp(bytes, magic, length) == 0 ? Reason::kNone : Reason::kWrongMagic;
}

bool ReadComment(Cursor& in, std::string& comment) {
  comment.clear();
  for (;;) {
    int byte = std::fgetc(in.file);
    if (byte == EOF) {
      in.endReached = true;
      return false;
    }
    ++in.offset;
    if (byte == '\n') return true;
    comment.push_back(static_cast<char>(byte));
  }
}

// Everything from the poster on, the same in SiV and SjV.
Reason ReadPictureAndSound(Cursor& in, Header& h) {
  h.posterOffset = in.offset;
  in.Skip(h.videoBytes);
  h.compressionWord1 = in.U32();
  h.compressionWord2 = in.U32();
  h.audioBytes = in.U32();
  in.Skip(h.audioBytes);
  h.frameInterval = in.U32();
  h.audioFormat = in.U32();
  h.frameCount = in.U32();
  if (in.endReached) return Reason::kEndsEarly;
  h.firstFrameOffset = in.offset;
  return Reason::kNone;
}

Reason ReadSiv(Cursor& in, Header& h) {
  if (Reason fault = MagicFault(in, kSivMagic); fault != Reason::kNone) return fault;
  if (!ReadComment(in, h.comment)) return Reason::kCommentUnterminated;
  h.videoBytes = in.U32();
  return ReadPictureAndSound(in, h);
}

Reason ReadSjv(Cursor& in, Header& h) {
  if (Reason fault = MagicFault(in, kSjvMagic); fault != Reason::kNone) return fault;
  if (!ReadComment(in, h.comment)) return Reason::kCommentUnterminated;
  h.height = in.U16();
  h.width = in.U16();
  if (h.height == 0) {
    h.width = kWideWidth;
    h.height = kWideHeight;
  }
  // The two fields are signed and the player's product is 32 bits: taken in
  // 64 bits (where 0x8000 x 0x8000 x 2 cannot overflow) and cut to 32, it is
  // the same number. A negative size gives a count of bytes no file holds.
  const int64_t bytes = int64_t{static_cast<int16_t>(h.width)} * static_cast<int16_t>(h.height) * 2;
  h.videoBytes = static_cast<uint32_t>(static_cast<uint64_t>(bytes) & 0xFFFFFFFFu);
  return ReadPictureAndSound(in, h);
}

Reason ReadVpk(Cursor& in, Header& h) {
  if (Reason fault = MagicFault(in, kVpkMagic); fault != Reason::kNone) return fault;
  h.embeddedHeaderBytes = in.U32();
  in.Skip(2);
  const uint16_t entries = in.U16();
  in.U32();
  in.Skip(31);
  if (in.endReached) return Reason::kEndsEarly;
  Reason inner = ReadSiv(in, h);
  if (inner == Reason::kWrongMagic) return Reason::kBadEmbeddedHeader;
  if (inner != Reason::kNone) return inner;
  std::vector<uint8_t> table(size_t{entries} * 2);
  if (!in.Bytes(table.data(), table.size())) return Reason::kEndsEarly;
  h.frameSizes.resize(entries);
  for (size_t i = 0; i < entries; ++i) h.frameSizes[i] = static_cast<uint16_t>(table[2 * i] << 8 | table[2 * i + 1]);
  // Frame 0 lies where X and the table's length put it, not where the
  // embedded header really ends; the length is the player's signed 16-bit
  // byte count.
  const auto tableBytes = static_cast<int16_t>(static_cast<uint16_t>(2 * entries));
  h.firstFrameOffset = static_cast<uint32_t>(h.embeddedHeaderBytes + static_cast<uint32_t>(int32_t{tableBytes}) +
                                             kVpkPrefixBytes);
  return Reason::kNone;
}

// The picture of a SiV header: always drawn as 128 x 120 (and a VPK poster
// too) from buffers of videoBytes bytes.
Reason CheckSivPicture(const Header& h) {
  if (h.videoBytes < static_cast<uint32_t>(kVpkPictureBytes)) return Reason::kPictureTooSmall;
  if (h.videoBytes > kMaxVideoBytes) return Reason::kPictureTooLarge;
  return Reason::kNone;
}

Reason CheckSjvPicture(const Header& h) {
  const int32_t width = static_cast<int16_t>(h.width);
  const int32_t height = static_cast<int16_t>(h.height);
  if (width <= 0 || height <= 0) return Reason::kBadPictureSize;
  if (int64_t{width} * height * 2 > int64_t{kMaxVideoBytes}) return Reason::kPictureTooLarge;
  if (width > kLargestScreenWidth || height > kLargestScreenHeight) return Reason::kPictureBeyondScreens;
  return Reason::kNone;
}

}  // namespace

bool IsUnreadable(Reason reason) {
  return reason == Reason::kWrongMagic || reason == Reason::kEndsEarly || reason == Reason::kCommentUnterminated ||
         reason == Reason::kBadEmbeddedHeader;
}

bool IsMalformed(Reason reason) { return reason >= Reason::kWrongMagic && reason <= Reason::kBadPictureSize; }

bool IsBeyondPlayer(Reason reason) { return reason >= Reason::kCommentTooLong && reason <= Reason::kTableTooLarge; }

Reason CheckSound(uint32_t audioFormat, uint32_t audioBytes) {
  // Every frame's sound is read into the raw sound buffer.
  if (audioBytes > kRawAudioBufferBytes) return Reason::kSoundTooLarge;
  if (audioFormat == kAdpcm && audioBytes > kMaxAdpcmAudioBytes) return Reason::kAdpcmTooLarge;
  return Reason::kNone;
}

Reason CheckHeader(const Header& h, FileKind kind) {
  const Layout layout = LayoutOf(kind);
  // A malformed number first, wherever it lies, then the player's limits.
  if (layout == Layout::kSjv) {
    if (Reason fault = CheckSjvPicture(h); fault == Reason::kBadPictureSize) return fault;
  }
  if (layout == Layout::kVpk && h.frameSizes.size() > kMaxFrameSizeCount) return Reason::kTableTooLarge;
  if (h.comment.size() > kMaxCommentBytes) return Reason::kCommentTooLong;
  const Reason picture = layout == Layout::kSjv ? CheckSjvPicture(h) : CheckSivPicture(h);
  if (picture != Reason::kNone) return picture;
  return CheckSound(h.audioFormat, h.audioBytes);
}

Reason ReadHeader(std::FILE* file, FileKind kind, Header& header) {
  header = Header{};
  Cursor in{file};
  Reason fault = Reason::kNone;
  switch (LayoutOf(kind)) {
    case Layout::kSiv: fault = ReadSiv(in, header); break;
    case Layout::kSjv: fault = ReadSjv(in, header); break;
    case Layout::kVpk: fault = ReadVpk(in, header); break;
  }
  if (fault != Reason::kNone) return fault;
  header.kind = kind;
  return CheckHeader(header, kind);
}

Reason ReadFilm(const char* path, Header& header) {
  header = Header{};
  std::FILE* file = OpenRegularFile(path);  // a FIFO, a device or a directory is not found
  if (file == nullptr) return Reason::kNotFound;
  const Reason reason = ReadFilm(file, path, header);
  uint64_t size = 0;
  if (SizeOfOpenFile(file, size)) header.fileBytes = size;
  std::fclose(file);
  return reason;
}

Reason ReadFilm(std::FILE* file, const char* path, Header& header) {
  const FileKind kind = KindOfPath(path);
  return kind == kNoFile ? Reason::kUnknownKind : ReadHeader(file, kind, header);
}

Reason CheckEntry(const Header& header) {
  if (header.compressionWord1 != 0 && header.compressionWord2 != 0) return Reason::kOtherCompression;
  return Reason::kNone;
}

}  // namespace kinema::film
