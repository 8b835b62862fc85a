// PNG files of pictures: 8-bit RGB.
#pragma once

#include <cstdio>
#include <string>

#include "base/error.h"
#include "film/rgb_image.h"

namespace kinema::film {

// Writes `image` to `path`. A failure is an Output error ("PATH: reason",
// the system's reason where a call failed), or Resource when libpng has no
// memory.
Status WritePng(const std::string& path, const RgbImage& image);
// The same PNG written to the open `file`, which it closes, or to the file
// descriptor `fd` as it is (no reopening: a file it appends to keeps what it
// holds, a socket works), which it leaves open. `name` names it in errors.
Status WritePngTo(std::FILE* file, const std::string& name, const RgbImage& image);
Status WritePngToDescriptor(int fd, const std::string& name, const RgbImage& image);

// Reads an 8-bit RGB or RGBA PNG back (tests, tools); false when it cannot.
bool ReadPng(const std::string& path, RgbImage& image);

}  // namespace kinema::film
