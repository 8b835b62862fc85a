// Where encode's pictures come from: a film (known by its name or its
// content), its frames one for one, or anything FFmpeg reads, at the film's
// rate; each picture in 8-bit RGB.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/plan.h"
#include "media/media_input.h"
#include "reader/film.h"

namespace kinema::tools {

class PictureSource {
 public:
  // A film input gives the plan its rate (unless --interval says otherwise)
  // and its comment (unless --comment does).
  Status Open(const EncodeOptions& o, FilmPlan& plan);

  bool fromFilm() const { return fromFilm_; }
  FilmReader& film() { return film_; }
  const FilmReader& film() const { return film_; }

  // Pictures the input should give; 0 when it does not say.
  uint64_t ExpectedPictures() const;

  // The next picture in 8-bit RGB; false at the end.
  Result<bool> Next(std::vector<uint8_t>& rgb);

  // A film input's own poster picture in 8-bit RGB.
  Status FilmPoster(std::vector<uint8_t>& rgb);

 private:
  std::vector<uint8_t> RgbOfScreen() const;

  bool fromFilm_ = false;
  int width_ = kSivWidth, height_ = kSivHeight;
  FilmReader film_;
  VideoSource video_;
  uint32_t nextFrame_ = 0;
  std::vector<uint8_t> screen_;
};

// The 5:5:5 FilePixels of an 8-bit RGB picture.
std::vector<uint16_t> FilePixelsOfRgb(const std::vector<uint8_t>& rgb);

}  // namespace kinema::tools
