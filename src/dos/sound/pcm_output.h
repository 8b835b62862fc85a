// The PC-9801-86 board's PCM FIFO: detection, set-up, the FIFO interrupt
// handler and shutdown.
#pragma once

#include <cstdint>

#include "dos/platform/platform.h"

namespace kinema {

constexpr uint16_t kBoardIdPort = 0xA460;
constexpr uint16_t kVolumePort = 0xA466;
constexpr uint16_t kFifoControlPort = 0xA468;  // bit 7 run, 5 interrupt on, 4 flag, 3 reset, 2-0 rate
constexpr uint16_t kFifoSetupPort = 0xA46A;    // data format, or threshold while bit 5 is set
constexpr uint16_t kFifoDataPort = 0xA46C;
constexpr uint32_t kFifoBytes = 32768;

extern uint8_t opnaBank;
extern uint8_t boardVector;
extern uint16_t boardMaskPort;
extern uint8_t boardMaskBit;
extern InterruptHandler savedBoardVector;  // what boardVector held before SetUpSound
extern uint16_t fifoInterruptCount;  // counted up by the FIFO handler

// 1 when the 86 board is present, 255 when not.
uint16_t DetectSoundBoard();
void SetUpSound(uint16_t soundBoard, uint32_t audioFormat);
void ShutDownSound();
void FlushPcmFifo();
uint8_t FindBoardInterrupt();
void WriteOpnaRegister(uint8_t reg, uint8_t value);
// Back to "never set up" (a new run of the program in the same process).
void ResetPcmOutputState();
// The FIFO interrupt handler that SetUpSound installs on boardVector.
void FifoInterruptHandler();

}  // namespace kinema
