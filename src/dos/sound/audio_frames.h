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
// Decodes movieHeader.audioBytes ADPCM bytes into `output`, a buffer of
// kPcmStagingBufferBytes; a frame that would decode to more stops there.
void DecodeAdpcmFrame(uint8_t* output, const uint8_t* input);
void PrepareFrameAudio(const uint8_t* audio);
void ResetAdpcmState();

// Bytes that `audioBytes` ADPCM bytes decode to: 4 a code, and every 17th
// sample written twice.
constexpr size_t DecodedAdpcmLength(size_t audioBytes) { return 8 * audioBytes + 4 * (2 * audioBytes / 17); }

// The decoder without the open film (the film tools): decodes `count` bytes
// from `input` into at most `capacity` bytes at `output`, carrying adpcmSample
// and adpcmStepIndex, and returns the bytes written. The repeat counter starts
// at 0 for every call. It stops before a code whose bytes would not fit.
size_t DecodeAdpcmBytes(uint8_t* output, size_t capacity, const uint8_t* input, size_t count);

}  // namespace kinema
