// The ADPCM encoder for the player's 4-bit decoder with its 11-bit sample
// range: each code is the one whose decoded sample comes nearest the target,
// looking one code ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinema::tools {

// The decoder's state, as it stands between two codes.
struct AdpcmState {
  int16_t sample = 0;     // -1024 .. 1023
  int16_t stepIndex = 0;  // 0 .. 48
};

// One code through the decoder: the new state; the sample it plays is
// state.sample << 4.
AdpcmState AdpcmDecodeStep(AdpcmState state, int code);

// The step sizes and index changes that the encoder models (the player's
// decoder holds the same tables; a test keeps them equal).
extern const int16_t kAdpcmSteps[49];
extern const int8_t kAdpcmIndexChanges[16];

// Encodes 16-bit samples (15,600 Hz, mono) into codes, two a byte, the first
// in the low nibble; an odd count is padded with a code of silence. The
// decoder plays the samples at their level: a target beyond the 11-bit range
// (|x| above 16,368) is held at its edge. `state` carries over between calls,
// as the decoder's does from frame to frame.
std::vector<uint8_t> EncodeAdpcm(const int16_t* samples, size_t count, AdpcmState& state, int lookahead = 1);

}  // namespace kinema::tools
