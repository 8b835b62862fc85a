// The three container layouts: SiV (.VDT, .V16), SjV (.SVD, .SVX) and VPK001
// (.VPK, a SiV header inside and a table of compressed picture sizes).
#include "dos/movie/movie_header.h"

#include <cstdlib>
#include <cstring>

#include "dos/options/options.h"
#include "dos/platform/platform.h"
#include "dos/sound/audio_frames.h"

namespace kinema {

MovieHeader movieHeader;

namespace {

// An ADPCM byte decodes to two samples of 4 bytes, and one more sample
// follows every 17th; the whole frame must fit the staging buffer.
constexpr uint32_t DecodedAdpcmBytes(uint32_t audioBytes) { return 8 * audioBytes + 4 * (2 * audioBytes / 17); }
constexpr uint32_t kMaxAudioBytes = kRawAudioBufferBytes;
static_assert(DecodedAdpcmBytes(kMaxAdpcmAudioBytes) <= kPcmStagingBufferBytes);
static_assert(DecodedAdpcmBytes(kMaxAdpcmAudioBytes + 1) > kPcmStagingBufferBytes);

// SjV pictures whose height field is 0 are the fixed 192 x 128 size.
constexpr uint16_t kWideWidth = 192;
constexpr uint16_t kWideHeight = 128;
constexpr int32_t kLargestScreenWidth = 640;   // both screen modes are 640 pixels wide
constexpr int32_t kLargestScreenHeight = 480;  // the taller one has 480 lines

bool ReadBytes(HeaderReader& reader, void* bytes, size_t count) {
  size_t got = std::fread(bytes, 1, count, reader.file);
  reader.offset += static_cast<uint32_t>(count);
  if (got == count) return true;
  reader.endReached = true;
  return false;
}

int ReadByte(HeaderReader& reader) {
  uint8_t byte = 0;
  ReadBytes(reader, &byte, 1);
  return byte;
}

// Moves forward over a block; a block that runs past the end of the file is
// noticed by the next read, since every skipped block has fields after it.
void Skip(HeaderReader& reader, uint32_t count) {
  if (std::fseek(reader.file, static_cast<long>(count), SEEK_CUR) != 0) reader.endReached = true;
  reader.offset += count;
}

bool MagicMatches(HeaderReader& reader, const char* magic) {
  char bytes[8] = {};
  size_t length = std::strlen(magic);
  return ReadBytes(reader, bytes, length) && std::memcmp(bytes, magic, length) == 0;
}

// The comment runs up to its line feed; one that never meets it, or that
// does not fit the record, makes the header unusable.
bool ReadComment(HeaderReader& reader) {
  uint32_t length = 0;
  for (;;) {
    int byte = std::fgetc(reader.file);
    if (byte == EOF) {
      reader.endReached = true;
      return false;
    }
    ++reader.offset;
    if (byte == '\n') break;
    if (length == kMaxCommentBytes) return false;
    movieHeader.comment[length++] = static_cast<char>(byte);
  }
  movieHeader.comment[length] = '\0';
  return true;
}

// Everything from the poster on, the same in SiV and SjV.
uint16_t ReadPictureAndSound(HeaderReader& reader) {
  MovieHeader& header = movieHeader;
  Skip(reader, header.videoBytes);
  header.compressionWord1 = ReadBigEndian32(reader);
  header.compressionWord2 = ReadBigEndian32(reader);
  header.audioBytes = ReadBigEndian32(reader);
  // Every frame's sound is read into rawAudioBuffer.
  if (header.audioBytes > kMaxAudioBytes) return 255;
  Skip(reader, header.audioBytes);
  header.frameInterval = ReadBigEndian32(reader);
  header.audioFormat = ReadBigEndian32(reader);
  header.frameCount = ReadBigEndian32(reader);
  if (reader.endReached) return 255;
  if (header.audioFormat == kAdpcm && header.audioBytes > kMaxAdpcmAudioBytes) return 255;
  header.firstFrameOffset = reader.offset;
  return 0;
}

struct KindEntry {
  const char* extension;
  uint16_t (*reader)(HeaderReader&);
  FileKind kind;
  const char* refusal;
};

const KindEntry kKinds[] = {
    // このファイルはVDT形式ではありません.\n
    {".VDT", ReadSivHeader, kVdt,
     "\x82\xB1\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCDVDT\x8C\x60\x8E\xAE\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n"},
    // このファイルはV16形式ではありません.\n
    {".V16", ReadSivHeader, kV16,
     "\x82\xB1\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCDV16\x8C\x60\x8E\xAE\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n"},
    // このファイルはVPK形式ではありません.\n
    {".VPK", ReadVpkHeader, kVpk,
     "\x82\xB1\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCDVPK\x8C\x60\x8E\xAE\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n"},
    // このファイルはSVD形式ではありません.\n
    {".SVD", ReadSjvHeader, kSvd,
     "\x82\xB1\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCDSVD\x8C\x60\x8E\xAE\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n"},
    // このファイルはSVX形式ではありません.\n
    {".SVX", ReadSjvHeader, kSvx,
     "\x82\xB1\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCDSVX\x8C\x60\x8E\xAE\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n"},
};

// ファイル %s が見つかりません.\n
constexpr char kNotFound[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B %s \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";
// この形式には対応していません.\n
constexpr char kUnknownKind[] =
    "\x82\xB1\x82\xCC\x8C\x60\x8E\xAE\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.\n";
// 再生に必要なメモリが足りません.\n
constexpr char kNoMemory[] =
    "\x8D\xC4\x90\xB6\x82\xC9\x95\x4B\x97\x76\x82\xC8\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";

// The extension of the last path component, dot included, or "" for none.
const char* Extension(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  const char* dot = std::strrchr(name, '.');
  return dot == nullptr ? "" : dot;
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

uint32_t ReadBigEndian32(HeaderReader& reader) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<uint32_t>(ReadByte(reader));
  return value;
}

uint16_t ReadBigEndian16(HeaderReader& reader) {
  uint16_t high = static_cast<uint16_t>(ReadByte(reader));
  return static_cast<uint16_t>(high << 8 | ReadByte(reader));
}

void ReleaseFrameSizeTable() {
  std::free(movieHeader.frameSizeTable);
  movieHeader.frameSizeTable = nullptr;
  movieHeader.frameSizeCount = 0;
}

uint16_t ReadSivHeader(HeaderReader& reader) {
  if (!MagicMatches(reader, "SiV")) return 255;
  if (!ReadComment(reader)) return 255;
  movieHeader.videoBytes = ReadBigEndian32(reader);
  movieHeader.posterOffset = reader.offset;
  // The picture (and a VPK poster) is always drawn as 128 x 120 from buffers
  // of videoBytes bytes.
  if (movieHeader.videoBytes < kVpkPictureBytes || movieHeader.videoBytes > kMaxVideoBytes) return 255;
  return ReadPictureAndSound(reader);
}

uint16_t ReadSjvHeader(HeaderReader& reader) {
  if (!MagicMatches(reader, "SjV")) return 255;
  if (!ReadComment(reader)) return 255;
  movieHeader.height = ReadBigEndian16(reader);
  movieHeader.width = ReadBigEndian16(reader);
  if (movieHeader.height == 0) {
    movieHeader.videoBytes = uint32_t{kWideWidth} * kWideHeight * 2;
    movieHeader.width = kWideWidth;
    movieHeader.height = kWideHeight;
  } else {
    // The two fields are signed; a negative or empty size, or one past the
    // picture buffer, cannot be drawn.
    int32_t width = static_cast<int16_t>(movieHeader.width);
    int32_t height = static_cast<int16_t>(movieHeader.height);
    if (width <= 0 || height <= 0 || width * height * 2 > static_cast<int32_t>(kMaxVideoBytes)) return 255;
    if (width > kLargestScreenWidth || height > kLargestScreenHeight) return 255;  // no screen mode shows it
    movieHeader.videoBytes = static_cast<uint32_t>(width * height * 2);
  }
  movieHeader.posterOffset = reader.offset;
  return ReadPictureAndSound(reader);
}

uint16_t ReadVpkHeader(HeaderReader& reader) {
  if (!MagicMatches(reader, "VPK001")) return 255;
  uint32_t sivLength = ReadBigEndian32(reader);
  Skip(reader, 2);
  uint16_t entries = ReadBigEndian16(reader);
  ReadBigEndian32(reader);
  Skip(reader, 31);
  if (reader.endReached || entries > kMaxFrameSizeCount) return 255;
  if (ReadSivHeader(reader) != 0) return 255;
  // Below 16384 entries the byte count is a positive signed 16-bit number.
  auto tableBytes = static_cast<int16_t>(2 * entries);
  auto* table = static_cast<uint8_t*>(std::malloc(tableBytes == 0 ? 1 : static_cast<size_t>(tableBytes)));
  if (table == nullptr) {
    ConsolePrintf("%s", kNoMemory);
    return 255;
  }
  movieHeader.frameSizeTable = table;
  movieHeader.frameSizeCount = entries;
  if (!ReadBytes(reader, table, static_cast<size_t>(tableBytes))) {
    ReleaseFrameSizeTable();
    return 255;
  }
  movieHeader.firstFrameOffset = sivLength + static_cast<uint32_t>(tableBytes) + 49;
  return 0;
}

uint16_t OpenMovie(const char* movieName) {
  playerOptions.repeatOff = 255;
  playerOptions.abRepeat = -1;
  playerOptions.bltOff = 0;
  playerOptions.zoom = 1;
  playerOptions.lineSkipOff = 255;
  playerOptions.aspectOff = 255;
  ReleaseFrameSizeTable();
  movieHeader = MovieHeader{};

  HeaderReader reader;
  reader.file = std::fopen(movieName, "rb");
  if (reader.file == nullptr) {
    ConsolePrintf(kNotFound, movieName);
    return 255;
  }
  const char* extension = Extension(movieName);
  for (const KindEntry& entry : kKinds) {
    if (!SameIgnoringCase(extension, entry.extension)) continue;
    uint16_t result = entry.reader(reader);
    std::fclose(reader.file);
    if (result != 0) {
      ConsolePrintf("%s", entry.refusal);
      return 255;
    }
    movieHeader.fileKind = entry.kind;
    return 0;
  }
  std::fclose(reader.file);
  ConsolePrintf("%s", kUnknownKind);
  return 255;
}

}  // namespace kinema
