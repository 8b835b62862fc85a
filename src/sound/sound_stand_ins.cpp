// Stand-ins until the sound board's operations and the ADPCM decoder are written.
#include "sound/audio_frames.h"
#include "sound/pcm_output.h"

namespace kinema {

// The extern declarations in audio_frames.h and pcm_output.h must match these definitions in type.
uint8_t opnaBank = 0;
uint8_t boardVector = 0;
uint16_t boardMaskPort = 0;
uint8_t boardMaskBit = 0;
uint16_t fifoInterruptCount = 0;
uint8_t rawAudioBuffer[kRawAudioBufferBytes];
uint8_t pcmStagingBuffer[kPcmStagingBufferBytes];
// Starts on the staging buffer, not on null, so a read through it before a frame is prepared finds
// zeroed static storage.
const uint8_t* fifoSource = pcmStagingBuffer;
uint32_t bytesPerInterrupt = 0;
int16_t adpcmSample = 0;
int16_t adpcmStepIndex = 0;
// A const at namespace scope is private to its file by default; the extern declaration in
// audio_frames.h is what lets other files link to this table.
const int16_t AdpcmStepTable[49] = {};
const int16_t AdpcmIndexTable[16] = {};

uint16_t DetectSoundBoard() { return 1; }
void SetUpSound(uint16_t, uint32_t) {}
void ShutDownSound() {}
void FlushPcmFifo() {}
uint8_t FindBoardInterrupt() { return 0x14; }
void WriteOpnaRegister(uint8_t, uint8_t) {}
int16_t DecodeAdpcmCode(uint16_t) { return 0; }
void DecodeAdpcmFrame(uint8_t*, const uint8_t*) {}
void PrepareFrameAudio(const uint8_t*) {}
void ResetAdpcmState() {}

}  // namespace kinema
