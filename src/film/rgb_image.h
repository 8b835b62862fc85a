// An 8-bit RGB picture: what the film library decodes to and the screen
// image the player's machine shows, apart from the files it is written to.
#pragma once

#include <cstdint>
#include <vector>

namespace kinema::film {

// An 8-bit RGB picture, rows from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  bool operator==(const RgbImage&) const = default;
};

}  // namespace kinema::film
