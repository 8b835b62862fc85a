// PNG files of pictures: 8-bit RGB.
#pragma once

#include <string>

#include "base/error.h"
#include "film/rgb_image.h"

namespace kinema::film {

// Writes `image` to `path`. A failure is an Output error ("PATH: reason",
// the system's reason where a call failed), or Resource when libpng has no
// memory.
Status WritePng(const std::string& path, const RgbImage& image);

// Reads an 8-bit RGB or RGBA PNG back (tests, tools); false when it cannot.
bool ReadPng(const std::string& path, RgbImage& image);

}  // namespace kinema::film
