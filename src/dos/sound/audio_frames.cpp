// One frame's sound made ready for the FIFO handler.
#include "dos/sound/audio_frames.h"

#include "film/kinds.h"

namespace kinema {

uint8_t rawAudioBuffer[kRawAudioBufferBytes];
uint8_t pcmStagingBuffer[kPcmStagingBufferBytes];
const uint8_t* fifoSource = pcmStagingBuffer;
uint32_t bytesPerInterrupt = 0;

film::AdpcmDecoder adpcmDecoder;

void DecodeAdpcmFrame(uint8_t* output, const uint8_t* input, uint32_t audioBytes) {
  adpcmDecoder.DecodeBytes(output, kPcmStagingBufferBytes, input, audioBytes);
}

void PrepareFrameAudio(const uint8_t* audio, uint32_t audioFormat, uint32_t audioBytes) {
  switch (audioFormat) {
    case film::kAdpcm:
      DecodeAdpcmFrame(pcmStagingBuffer, audio, audioBytes);
      break;
    case film::kPcm33075:
    case film::kPcm44100:
      fifoSource = audio;
      break;
    default:
      break;
  }
}

void ResetAdpcmState() { adpcmDecoder.Reset(); }

}  // namespace kinema
