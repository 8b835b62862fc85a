// The tools' paths on a film of each kind from arbitrary bytes: the tools'
// film reader, info's JSON report, and what thumbnail and export make of the
// poster, the first frames and their sound, in memory.
#include <algorithm>

#include "fuzz_support.h"
#include "info/report.h"
#include "media/media_output.h"
#include "reader/film.h"
#include "thumbnail/thumbnail.h"

// Takes a film through the reader in stages: open, report, readability check, then poster and
// frames; a failed open or check ends the run. Pictures pass through one shared screen buffer to
// RGB, and sound through one decoder made from the header. The seeds put a kind byte ahead of
// films that differ in size and sound format.
std::vector<kinema::testing::Bytes> kinema::fuzz::Seeds() {
  using namespace kinema::testing;
  std::vector<Bytes> seeds;
  auto add = [&](uint8_t kind, const Bytes& film) {
    Bytes seed = {kind};
    seed.insert(seed.end(), film.begin(), film.end());
    seeds.push_back(seed);
  };
  FilmSpec adpcm;
  adpcm.audioBytes = 64;
  for (int i = 0; i < 2; ++i) adpcm.frames.push_back(NumberedPicture(128, 120, i));
  FilmSpec pcm = adpcm;
  pcm.audioFormat = 513;
  pcm.audioBytes = 2940;
  FilmSpec vpk = adpcm;
  vpk.frames = {LiteralVpkStream(NumberedPicture(128, 120, 0)), LiteralVpkStream(NumberedPicture(128, 120, 1))};
  FilmSpec wide = adpcm;
  wide.height = 0;  // 192 x 128
  wide.frames = {NumberedPicture(192, 128, 0)};
  FilmSpec narrow = adpcm;
  narrow.width = 32;
  narrow.height = 16;
  narrow.frames = {NumberedPicture(32, 16, 0), NumberedPicture(32, 16, 1)};
  add(0, BuildSiv(adpcm));
  add(1, BuildSiv(pcm));
  add(2, BuildVpk(vpk));
  add(3, BuildSjv(narrow));
  add(4, BuildSjv(wide));
  add(3, SjvStart(0xFFFF, 0xFFFF));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinema::tools;
  if (size == 0) return 0;
  const std::string path = kinema::fuzz::WriteInputFile(data + 1, size - 1, kinema::fuzz::FilmExtension(data[0]));
  FilmReader reader;
  if (!reader.Open(path)) return 0;
  // Made before the readability check, so a film that opens but fails that check still has its
  // report written.
  static_cast<void>(InfoJson(ReportOf(path, reader)));
  if (!reader.CheckReadable()) return 0;
  const FilmHeader& h = reader.header();
  std::vector<uint8_t> screen;
  RgbPicture rgb;
  // Reads whatever `screen` holds, so it is called only after a read into it has succeeded.
  auto show = [&] {
    ScreenPixelsToRgb(screen.data(), PictureWidth(h), PictureHeight(h), true, 1, rgb);
    int width = 0, height = 0;
    ThumbnailSize(rgb.width, rgb.height, 64, width, height);
  };
  if (reader.Poster(screen)) show();
  SoundDecoder sound(h);
  std::vector<uint8_t> bytes;
  std::vector<int16_t> samples;
  // Bounds the work for one input: 1,000 frames present give frames 0 to 3, two give 0 and 1, none
  // skips the loop.
  const uint32_t frames = std::min<uint32_t>(FramesPresent(h), 4);
  for (uint32_t i = 0; i < frames; ++i) {
    if (reader.Picture(i, screen)) show();
    if (reader.SoundBytes(i, bytes)) sound.Decode(bytes, samples);
  }
  return 0;
}
