// The hidden display test mode: colour bars on the built-in accelerator.
#pragma once

#include <cstdint>

namespace kinema {

// 0 after the picture was shown, 255 when it stopped early.
uint16_t RunDisplayTest();

}  // namespace kinema
