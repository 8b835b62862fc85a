// A picture of the visible screen, as the front end shows and captures it:
// 8-bit RGB, the picture type of the film library's PNG files.
#pragma once

#include "film/png_file.h"

namespace kinema::machine {

using ScreenImage = film::RgbImage;

}  // namespace kinema::machine
