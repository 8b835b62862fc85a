// kinema-tool encode: a film of any kind from a video, an image sequence, a
// still with sound, or another film, checked by the player's own header
// reader before it takes its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command.h"
#include "film/limits.h"

namespace kinema::tools {

struct EncodeOptions {
  std::string input;  // anything FFmpeg reads, or a film
  std::string audio;  // separate sound file, or empty
  std::string out;
  int width = film::kVpkPictureWidth, height = film::kVpkPictureHeight;
  bool sizeGiven = false;
  std::optional<int> interval;  // default 4, or a film input's own
  std::optional<std::string> comment;  // default empty, or a film input's own
  std::optional<uint32_t> poster;      // default frame 0, or a film input's own poster
  std::string sound = "auto";  // adpcm, pcm44, pcm33, none; auto: adpcm when the input has sound
  std::optional<uint32_t> maxFrames;
  std::string fit = "pad";  // pad, crop, stretch
  std::optional<double> gain;  // dB; default: lowered so that the loudest peak fits the sound kind
  unsigned threads = 0;  // 0: the cores available
  bool overwrite = false;
  bool quiet = false;
};
Status RunEncode(const EncodeOptions& options);

Command EncodeCommand();

}  // namespace kinema::tools
