/*
 * Hands each call on unchanged to the DOS player's decoder, adding no checks.
 */
#include "player_pictures.h"

#include "dos/movie/vpk_decoder.h"

namespace kinema::tools {

void DecodeWithPlayer(uint8_t* current, const uint8_t* previous, const uint8_t* codes, size_t codeLength) {
  DecodeVpkFrame(current, previous, codes, codeLength);
}

}  // namespace kinema::tools
