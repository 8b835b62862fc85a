// The player's picture operations, called from one place so that the tools
// see them exactly as the playback loop calls them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinema::tools {

// DecodeVpkFrame: `current` and `previous` are 30,720-byte FilePixel pictures.
void DecodeWithPlayer(uint8_t* current, const uint8_t* previous, const uint8_t* codes, size_t codeLength);

}  // namespace kinema::tools
