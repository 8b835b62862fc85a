// The settings file KINEMA.INI.
#pragma once

#include <cstdint>

#include "app/options.h"

namespace kinema {

// Reads the settings file into `keys` and playerOptions. 255 when the file
// cannot be opened (nothing changed, nothing printed), else 0.
uint16_t ReadSettings(const char* settingsPath, KeyMap& keys);

}  // namespace kinema
