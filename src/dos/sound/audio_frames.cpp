// One frame's sound made ready for the FIFO handler.
#include "dos/sound/audio_frames.h"

#include "film/kinds.h"

namespace kinema {

SoundBuffers soundBuffers;
FrameSound frameSound;

void DecodeAdpcmFrame(uint8_t* output, const uint8_t* input, uint32_t audioBytes) {
  // The decoder carries state between calls, so frames must come in play order, with
  // ResetAdpcmState before a new pass.
  frameSound.adpcmDecoder.DecodeBytes(output, kPcmStagingBufferBytes, input, audioBytes);
}

void PrepareFrameAudio(const uint8_t* audio, uint32_t audioFormat, uint32_t audioBytes) {
  switch (audioFormat) {
    case film::kAdpcm:
      DecodeAdpcmFrame(soundBuffers.pcmStagingBuffer, audio, audioBytes);
      break;
    case film::kPcm33075:
    case film::kPcm44100:
      // PCM is not copied: the interrupt handler later reads straight from `audio`, which must
      // stay intact until then.
      frameSound.fifoSource = audio;
      break;
    default:
      break;
  }
}

void ResetAdpcmState() { frameSound.adpcmDecoder.Reset(); }

}  // namespace kinema
