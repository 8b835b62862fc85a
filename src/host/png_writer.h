// PNG files of the emulated screen: 8-bit RGB.
#pragma once

#include <string>

#include "machine/machine.h"

namespace kinema::host {

// Writes `image` to `path`; false (with errno-style text in `error`) on failure.
bool WritePng(const std::string& path, const machine::ScreenImage& image, std::string* error = nullptr);

// Reads an 8-bit RGB or RGBA PNG back (tests, tools); false when it cannot.
bool ReadPng(const std::string& path, machine::ScreenImage& image);

}  // namespace kinema::host
