// An encode as one record: what the command line asks, the film planned from
// it and the input, the input and its sound, and the film being written.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "encode/encode.h"
#include "encode/film_writer.h"
#include "encode/picture_source.h"
#include "encode/plan.h"
#include "encode/sound.h"

namespace kinema::tools {

struct Encoding {
  explicit Encoding(const EncodeOptions& given) : options(given) {}
  const EncodeOptions& options;
  FilmPlan plan;
  PictureSource source;
  SoundInput soundInput;
  SoundLevel level;  // once the frames are made
  FilmLayout layout;
  FilmWriter writer;
  std::optional<FrameSoundCoder> sound;  // once the layout is known
  std::vector<uint16_t> poster;
  bool held = false;  // a single picture, held for as long as its sound
};

}  // namespace kinema::tools
