// Films that the tests write themselves: the three container layouts built
// from parts, pictures whose pixels tell their frame number, and a plain VPK
// code stream for a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kinema::testing {

using Bytes = std::vector<uint8_t>;

struct FilmSpec {
  std::string comment = "TEST";
  uint16_t width = 128;   // SjV only; SiV and VPK pictures are 128 x 120
  uint16_t height = 120;  // SjV only (0 means 192 x 128)
  uint32_t compressionWord1 = 0;
  uint32_t compressionWord2 = 0;
  uint32_t audioBytes = 0;
  uint32_t frameInterval = 4;
  uint32_t audioFormat = 4;
  std::optional<uint32_t> frameCount;    // default: frames.size()
  std::optional<uint32_t> videoBytes;    // SiV field; default: width * height * 2
  Bytes poster;                          // default: a grey picture
  Bytes headerAudio;                     // the header's own sound block; default zeros
  std::vector<Bytes> frames;             // pictures (VPK: code streams)
  std::vector<Bytes> audio;              // per frame; default zeros
};

// SiV (VDT, V16) and SjV (SVD, SVX) files.
Bytes BuildSiv(const FilmSpec& spec);
Bytes BuildSjv(const FilmSpec& spec);
// VPK001 around a SiV header; the size table holds each frame's stream length
// unless `table` gives it.
Bytes BuildVpk(const FilmSpec& spec, const std::optional<std::vector<uint16_t>>& table = std::nullopt);
// The default FilmSpec as `change` leaves it.
FilmSpec SpecWith(const std::function<void(FilmSpec&)>& change);
// The start of a SjV file whose size fields would make a poster too large to
// write: only the fields before the poster are ever read.
Bytes SjvStart(uint16_t height, uint16_t width);
// The first `length` bytes of `bytes`, or `bytes` with zeros after it.
Bytes Cut(Bytes bytes, size_t length);

// A picture of FilePixels (big-endian G5 R5 B5 flag) whose every pixel is
// `pixel`; and one that tells frame `number` apart from every other: green
// holds number & 31, red (number >> 5) & 31, blue a gradient along x.
Bytes SolidPicture(int width, int height, uint16_t pixel);
Bytes NumberedPicture(int width, int height, int number);
// The default FilmSpec at `width` × `height` with `frames` NumberedPictures.
FilmSpec NumberedFilm(int frames, int width, int height);
// Reads the frame number back from a ScreenPixel (5:5:5, bit 15 clear) of a
// NumberedPicture: red and green as above.
int NumberOfScreenPixel(uint16_t screenPixel);

// A VPK code stream that rebuilds `picture` (30,720 bytes) from literals only.
Bytes LiteralVpkStream(const Bytes& picture);

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
// The size of the file at `path`, 0 when there is none.
uint64_t FileBytes(const std::string& path);

void PutBigEndian32(Bytes& out, uint32_t value);
void PutBigEndian16(Bytes& out, uint16_t value);

}  // namespace kinema::testing
