// The ADPCM encoder for the player's 4-bit decoder with its 11-bit sample
// range: each code is the one whose decoded sample comes nearest the target,
// looking one code ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "film/adpcm.h"

namespace kinema::tools {

// Encodes 16-bit samples (15,600 Hz, mono) into codes, two a byte, the first
// in the low nibble; an odd count is padded with a code of silence. The
// decoder plays the samples at their level: a target beyond the 11-bit range
// (|x| above 16,368) is held at its edge. Codes are tried on copies of
// `decoder`, the player's own; it is left after the codes made, to carry over
// to the next call as the player's does from frame to frame.
std::vector<uint8_t> EncodeAdpcm(const int16_t* samples, size_t count, film::AdpcmDecoder& decoder,
                                 int lookahead = 1);

}  // namespace kinema::tools
