// PNG files of pictures: 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace kinema::film {

// An 8-bit RGB picture, rows from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  bool operator==(const RgbImage&) const = default;
};

// Writes `image` to `path`. A failure is an Output error ("PATH: reason",
// the system's reason where a call failed), or Resource when libpng has no
// memory.
Status WritePng(const std::string& path, const RgbImage& image);

// Reads an 8-bit RGB or RGBA PNG back (tests, tools); false when it cannot.
bool ReadPng(const std::string& path, RgbImage& image);

}  // namespace kinema::film
