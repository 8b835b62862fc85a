// One frame's sound made ready for the FIFO handler, through the player's own
// ADPCM decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "film/adpcm.h"
#include "film/limits.h"

namespace kinema {

using film::kPcmStagingBufferBytes;
using film::kRawAudioBufferBytes;

// The two program-wide sound buffers, zero at program start.
struct SoundBuffers {
  uint8_t rawAudioBuffer[kRawAudioBufferBytes] = {};      // one frame's sound as read
  uint8_t pcmStagingBuffer[kPcmStagingBufferBytes] = {};  // one frame's decoded ADPCM
};
extern SoundBuffers soundBuffers;

// What the FIFO handler sends, and the decoder state carried from frame to
// frame of a pass.
struct FrameSound {
  const uint8_t* fifoSource = soundBuffers.pcmStagingBuffer;  // what the FIFO handler sends from
  uint32_t bytesPerInterrupt = 0;                             // how many bytes it sends (low 16 bits)
  film::AdpcmDecoder adpcmDecoder;
};
extern FrameSound frameSound;

// Decodes `audioBytes` ADPCM bytes into `output`, a buffer of
// kPcmStagingBufferBytes; a frame that would decode to more stops there.
void DecodeAdpcmFrame(uint8_t* output, const uint8_t* input, uint32_t audioBytes);
// Makes one frame's sound (of the given header format and size) ready for
// the FIFO handler.
void PrepareFrameAudio(const uint8_t* audio, uint32_t audioFormat, uint32_t audioBytes);
void ResetAdpcmState();

}  // namespace kinema
