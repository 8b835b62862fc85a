// One frame's sound made ready for the FIFO handler, and the ADPCM decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinema {

constexpr size_t kRawAudioBufferBytes = 15000;
constexpr size_t kPcmStagingBufferBytes = 16384;

extern uint8_t rawAudioBuffer[kRawAudioBufferBytes];      // one frame's sound as read
extern uint8_t pcmStagingBuffer[kPcmStagingBufferBytes];  // one frame's decoded ADPCM
extern const uint8_t* fifoSource;     // what the FIFO handler sends from
extern uint32_t bytesPerInterrupt;    // how many bytes it sends (low 16 bits)

extern int16_t adpcmSample;
extern int16_t adpcmStepIndex;
extern const int16_t AdpcmStepTable[49];
extern const int16_t AdpcmIndexTable[16];

int16_t DecodeAdpcmCode(uint16_t code);
// Decodes movieHeader.audioBytes ADPCM bytes into `output`.
void DecodeAdpcmFrame(uint8_t* output, const uint8_t* input);
void PrepareFrameAudio(const uint8_t* audio);
void ResetAdpcmState();

}  // namespace kinema
