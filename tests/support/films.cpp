/*
 * Writes synthetic films from a FilmSpec, along with the pictures and small file helpers that
 * tests need for them. BuildSiv and BuildSjv each write their own start and leave the rest to
 * AppendBody; BuildVpk wraps a SiV that has no frames and puts a size table and the frames after
 * it. Parts given in the spec are written as they stand, without checks against the header fields,
 * so a test can build films that contradict themselves. Multi-byte numbers are appended
 * big-endian, the high byte first.
 */
#include "support/films.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kinema::testing {

void PutBigEndian32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutBigEndian16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

namespace {

void Append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

// The start of a SiV or SjV header: the magic and the comment with its line
// feed, built whole (growing a three-byte vector by the comment made GCC 12
// at -O3 see a copy out of its bounds).
Bytes MagicAndComment(const std::string& magic, const std::string& comment) {
  const std::string text = magic + comment + '\n';
  return Bytes(text.begin(), text.end());
}

// Everything from the poster on, shared by SiV and SjV.
void AppendBody(Bytes& out, const FilmSpec& spec, uint32_t pictureBytes) {
  // The default poster is one pixel wide and pictureBytes / 2 high, as only its byte count matters
  // here. In 0x8420 green, red and blue are each 16 of 31 and the flag bit is clear.
  Bytes poster = spec.poster.empty() ? SolidPicture(1, static_cast<int>(pictureBytes / 2), 0x8420) : spec.poster;
  Append(out, poster);
  PutBigEndian32(out, spec.compressionWord1);
  PutBigEndian32(out, spec.compressionWord2);
  PutBigEndian32(out, spec.audioBytes);
  // A given block is written whole even when its length is not audioBytes.
  Bytes headerAudio = spec.headerAudio.empty() ? Bytes(spec.audioBytes, 0) : spec.headerAudio;
  Append(out, headerAudio);
  PutBigEndian32(out, spec.frameInterval);
  PutBigEndian32(out, spec.audioFormat);
  PutBigEndian32(out, spec.frameCount ? *spec.frameCount : static_cast<uint32_t>(spec.frames.size()));
  for (size_t i = 0; i < spec.frames.size(); ++i) {
    Append(out, spec.frames[i]);
    // A frame past the end of spec.audio gets audioBytes of silence; an empty entry within it
    // counts as given and adds nothing.
    if (i < spec.audio.size()) Append(out, spec.audio[i]);
    else out.insert(out.end(), spec.audioBytes, 0);
  }
}

}  // namespace

Bytes BuildSiv(const FilmSpec& spec) {
  Bytes out = MagicAndComment("SiV", spec.comment);
  // 128 * 120 * 2 bytes. The spec's width and height play no part in a SiV.
  uint32_t videoBytes = spec.videoBytes ? *spec.videoBytes : 30720;
  PutBigEndian32(out, videoBytes);
  AppendBody(out, spec, videoBytes);
  return out;
}

Bytes BuildSjv(const FilmSpec& spec) {
  Bytes out = MagicAndComment("SjV", spec.comment);
  PutBigEndian16(out, spec.height);
  PutBigEndian16(out, spec.width);
  // Height 0 stands for 192 x 128, thus 49,152 bytes, whatever the width says.
  uint32_t pictureBytes = spec.height == 0 ? 49152u : uint32_t{spec.width} * spec.height * 2u;
  AppendBody(out, spec, pictureBytes);
  return out;
}

Bytes BuildVpk(const FilmSpec& spec, const std::optional<std::vector<uint16_t>>& table) {
  FilmSpec inner = spec;
  // Must come before the frames are cleared, or BuildSiv would count none and write 0.
  if (!inner.frameCount) inner.frameCount = static_cast<uint32_t>(spec.frames.size());  // the frames come after the table
  inner.frames.clear();
  Bytes siv = BuildSiv(inner);
  std::vector<uint16_t> sizes;
  if (table) {
    // A given table may have more or fewer entries than there are frames; its own length is what
    // the header then states.
    sizes = *table;
  } else {
    for (const Bytes& frame : spec.frames) sizes.push_back(static_cast<uint16_t>(frame.size()));
  }
  // The fields and zeros before the SiV take 6 + 4 + 2 + 2 + 4 + 31 = 49 bytes, so the size table
  // starts at 49 + siv.size().
  Bytes out = {'V', 'P', 'K', '0', '0', '1'};
  PutBigEndian32(out, static_cast<uint32_t>(siv.size()));
  PutBigEndian16(out, 0);
  PutBigEndian16(out, static_cast<uint16_t>(sizes.size()));
  PutBigEndian32(out, 0);
  out.insert(out.end(), 31, 0);
  Append(out, siv);
  for (uint16_t size : sizes) PutBigEndian16(out, size);
  for (size_t i = 0; i < spec.frames.size(); ++i) {
    Append(out, spec.frames[i]);
    if (i < spec.audio.size()) Append(out, spec.audio[i]);
    else out.insert(out.end(), spec.audioBytes, 0);
  }
  return out;
}

Bytes SolidPicture(int width, int height, uint16_t pixel) {
  Bytes out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
  for (int i = 0; i < width * height; ++i) PutBigEndian16(out, pixel);
  return out;
}

FilmSpec NumberedFilm(int frames, int width, int height) {
  FilmSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  for (int i = 0; i < frames; ++i) spec.frames.push_back(NumberedPicture(width, height, i));
  return spec;
}

// Frame 37 has green 5 and red 1, so its top left pixel is 0x2840. Ten bits hold the number: frame
// 1,024 looks like frame 0.
Bytes NumberedPicture(int width, int height, int number) {
  Bytes out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
  uint16_t green = static_cast<uint16_t>(number & 31);
  uint16_t red = static_cast<uint16_t>((number >> 5) & 31);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint16_t blue = static_cast<uint16_t>((x + y) & 31);
      PutBigEndian16(out, static_cast<uint16_t>(green << 11 | red << 6 | blue << 1));
    }
  }
  return out;
}

// Red and green sit the other way round than in a file pixel: 0x04A0 has red 1 and green 5, which
// gives 1 << 5 | 5 = 37.
int NumberOfScreenPixel(uint16_t screenPixel) {
  int red = (screenPixel >> 10) & 31;
  int green = (screenPixel >> 5) & 31;
  return red << 5 | green;
}

// One lead byte, then two bytes for each pixel: 30,720 bytes of picture become 30,721. An odd last
// byte is dropped.
Bytes LiteralVpkStream(const Bytes& picture) {
  Bytes out = {0xD0};
  for (size_t i = 0; i + 1 < picture.size(); i += 2) {
    out.push_back(picture[i]);
    out.push_back(static_cast<uint8_t>(picture[i + 1] & 0xFE));  // the run goes on to the picture's end
  }
  return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  // Replaces what the file held. A failed open leaves the stream in its failed state, so the one
  // check after the write catches it too.
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

FilmSpec SpecWith(const std::function<void(FilmSpec&)>& change) {
  FilmSpec spec;
  change(spec);
  return spec;
}

Bytes SjvStart(uint16_t height, uint16_t width) {
  // Nine bytes of header with the comment "T", then 64 zeros in place of everything from the
  // poster on.
  Bytes out = {'S', 'j', 'V', 'T', '\n'};
  PutBigEndian16(out, height);
  PutBigEndian16(out, width);
  out.resize(out.size() + 64, 0);
  return out;
}

Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// A missing file reads as empty, so a test that must tell the two apart has to check for the file
// itself.
Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint64_t FileBytes(const std::string& path) {
  // With an error_code file_size reports failure through it instead of throwing.
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace kinema::testing
