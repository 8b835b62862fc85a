// The PC-9801-86 board's PCM FIFO: detection, set-up, the FIFO interrupt
// handler and shutdown.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kinema {

constexpr uint16_t kBoardIdPort = 0xA460;
constexpr uint16_t kVolumePort = 0xA466;
constexpr uint16_t kFifoControlPort = 0xA468;  // bit 7 run, 5 interrupt on, 4 flag, 3 reset, 2-0 rate
constexpr uint16_t kFifoSetupPort = 0xA46A;    // data format, or threshold while bit 5 is set
constexpr uint16_t kFifoDataPort = 0xA46C;
constexpr uint8_t kFifoRun = 0x80;          // kFifoControlPort bit 7
constexpr uint8_t kFifoInterruptOn = 0x20;  // bit 5
constexpr uint32_t kFifoBytes = 32768;
// The board interrupts when the bytes left in the FIFO fall to this level.
constexpr uint32_t kFifoThresholdBytes = 16256;

// What the board's parts keep from one call to the next; the values here are
// those at program start (a new run in the same process assigns
// PcmOutputState{}). The FIFO handler shares only fifoInterruptCount with the
// loop, changing it by one 16-bit increment.
struct PcmOutputState {
  uint8_t opnaBank = 0;                         // 0: OPNA at 0x188/0x18A, 1: at 0x288/0x28A
  uint8_t boardVector = 0;                      // the vector of the board's interrupt line
  uint16_t boardMaskPort = 0;                   // the 8259 mask register of that line
  uint8_t boardMaskBit = 0;                     // and its bit there
  InterruptHandler savedBoardVector = nullptr;  // what boardVector held before SetUpSound
  uint16_t fifoInterruptCount = 0;              // counted up by the FIFO handler
  bool soundSetUp = false;                      // SetUpSound ran and ShutDownSound has not
};

extern PcmOutputState pcmOutput;

// 1 when the 86 board is present, 255 when not.
uint16_t DetectSoundBoard();
void SetUpSound(uint16_t soundBoard, uint32_t audioFormat);
void ShutDownSound();
void FlushPcmFifo();
// The kVolumePort value of the player's volume (0..15, 15 loudest).
uint8_t VolumeValue();
uint8_t FindBoardInterrupt();
void WriteOpnaRegister(uint8_t reg, uint8_t value);
// The FIFO interrupt handler that SetUpSound installs on boardVector.
void FifoInterruptHandler();

}  // namespace kinema
