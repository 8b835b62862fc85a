// A picture of the visible screen, as the front end shows and captures it:
// 8-bit RGB, the film library's picture type.
#pragma once

#include "film/rgb_image.h"

namespace kinema::machine {

using ScreenImage = film::RgbImage;

}  // namespace kinema::machine
