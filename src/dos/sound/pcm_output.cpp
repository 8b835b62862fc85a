// The PC-9801-86 board's PCM FIFO: detection, set-up, the FIFO interrupt
// handler and shutdown. Every access goes through the platform primitives,
// in the order the board and the 8259 pair need.
#include "dos/sound/pcm_output.h"

#include "dos/options/options.h"
#include "dos/system/interrupt_ports.h"
#include "dos/sound/audio_frames.h"
#include "film/kinds.h"

namespace kinema {

PcmOutputState pcmOutput;

namespace {
constexpr uint8_t kReadInService = 0x0B;   // OCW3: the next read gives the in-service register

constexpr uint8_t kFifoFlag = 0x10;
constexpr uint8_t kFifoReset = 0x08;
constexpr uint8_t kFormat16BitStereo = 0x32;
constexpr uint8_t kThreshold16256 = 0x7E;  // (0x7E + 1) x 128 bytes left in the FIFO
static_assert((kThreshold16256 + 1) * 128 == kFifoThresholdBytes);

constexpr uint8_t kOpnaTimerControl = 0x27;
constexpr uint8_t kOpnaTimersStopped = 0x30;  // both stopped, their interrupts off, flags reset
constexpr uint8_t kOpnaPortA = 0x0E;          // the board's interrupt jumper in bits 7-6

// "このPCM形式には対応していません.\n"
constexpr char kUnknownFormatMessage[] =
    "\x82\xB1\x82\xCCPCM\x8C\x60\x8E\xAE\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.\n";

uint16_t OpnaAddressPort() { return static_cast<uint16_t>(0x188 + 256 * pcmOutput.opnaBank); }
uint16_t OpnaDataPort() { return static_cast<uint16_t>(0x18A + 256 * pcmOutput.opnaBank); }

// The OPNA needs a short pause between its address and data writes.
void OpnaAddressDelay() {
  for (int i = 0; i < 4; ++i) OutPort(kIoWaitPort, 0);
}

void SetBits(uint16_t port, uint8_t bits) { OutPort(port, static_cast<uint8_t>(InPort(port) | bits)); }
void ClearBits(uint16_t port, uint8_t bits) { OutPort(port, static_cast<uint8_t>(InPort(port) & ~bits)); }

void MaskBoardLine() { SetBits(pcmOutput.boardMaskPort, pcmOutput.boardMaskBit); }
void UnmaskBoardLine() { ClearBits(pcmOutput.boardMaskPort, pcmOutput.boardMaskBit); }

// How many bytes the handler may read at fifoSource: the buffer it names ends
// there. A count beyond it comes only from a film that its opening should
// have refused; the handler then sends what the buffer holds.
uint16_t SendableBytes(uint16_t count) {
  size_t limit = count;
  if (frameSound.fifoSource == soundBuffers.pcmStagingBuffer) limit = kPcmStagingBufferBytes;
  else if (frameSound.fifoSource == soundBuffers.rawAudioBuffer) limit = kRawAudioBufferBytes;
  return static_cast<uint16_t>(count < limit ? count : limit);
}
}  // namespace

// 0xA0 selects the PCM volume; the low four bits are the attenuation.
uint8_t VolumeValue() { return static_cast<uint8_t>(0xA0 | ((15 - playerOptions.volume) & 0x0F)); }

uint16_t DetectSoundBoard() {
  switch (InPort(kBoardIdPort) & 0xF0) {
    case 0x40:
      pcmOutput.opnaBank = 0;
      return 1;
    case 0x50:
      pcmOutput.opnaBank = 1;
      return 1;
    default:
      return 255;
  }
}

void WriteOpnaRegister(uint8_t reg, uint8_t value) {
  OutPort(OpnaAddressPort(), reg);
  OpnaAddressDelay();
  OutPort(OpnaDataPort(), value);
  while (InPort(OpnaAddressPort()) & 0x80) {
  }
}

uint8_t FindBoardInterrupt() {
  OutPort(OpnaAddressPort(), kOpnaPortA);
  OpnaAddressDelay();
  static constexpr uint8_t kVectors[4] = {0x0B, 0x15, 0x12, 0x14};  // IRQ 3, 13, 10, 12
  return kVectors[InPort(OpnaDataPort()) >> 6];
}

void FlushPcmFifo() {
  for (uint32_t i = 0; i < kFifoBytes; ++i) OutPort(kFifoDataPort, 0);
}

void FifoInterruptHandler() {
  MaskBoardLine();
  uint8_t control = InPort(kFifoControlPort);
  if (control & kFifoFlag) {
    ++pcmOutput.fifoInterruptCount;
    uint16_t count = SendableBytes(static_cast<uint16_t>(frameSound.bytesPerInterrupt));
    OutPortString(kFifoDataPort, frameSound.fifoSource, count);
    OutPort(kFifoControlPort, static_cast<uint8_t>(control & ~kFifoFlag));
  }
  // The slave is told first whichever controller serves the line; the master
  // only when nothing is left in service on the slave.
  OutPort(kSlaveCommandPort, kEndOfInterrupt);
  OutPort(kSlaveCommandPort, kReadInService);
  if (InPort(kSlaveCommandPort) == 0) OutPort(kMasterCommandPort, kEndOfInterrupt);
  DisableInterrupts();
  UnmaskBoardLine();
}

void SetUpSound(uint16_t soundBoard, uint32_t audioFormat) {
  if (soundBoard != 1) return;
  pcmOutput.boardVector = FindBoardInterrupt();
  if (pcmOutput.boardVector < 0x10) {
    pcmOutput.boardMaskPort = kMasterMaskPort;
    pcmOutput.boardMaskBit = static_cast<uint8_t>(1u << (pcmOutput.boardVector - 8));
  } else {
    pcmOutput.boardMaskPort = kSlaveMaskPort;
    pcmOutput.boardMaskBit = static_cast<uint8_t>(1u << (pcmOutput.boardVector - 0x10));
  }
  OutPort(kBoardIdPort, static_cast<uint8_t>((InPort(kBoardIdPort) & 0xF0) | 0x01));

  DisableInterrupts();
  MaskBoardLine();
  WriteOpnaRegister(kOpnaTimerControl, kOpnaTimersStopped);
  pcmOutput.savedBoardVector = GetInterruptVector(pcmOutput.boardVector);
  SetInterruptVector(pcmOutput.boardVector, FifoInterruptHandler);
  EnableInterrupts();

  ClearBits(kFifoControlPort, kFifoRun);
  FlushPcmFifo();
  // Interrupt off, flag cleared and set, then the reset pulse.
  ClearBits(kFifoControlPort, kFifoInterruptOn);
  ClearBits(kFifoControlPort, kFifoFlag);
  SetBits(kFifoControlPort, kFifoFlag);
  SetBits(kFifoControlPort, kFifoReset);
  ClearBits(kFifoControlPort, kFifoReset);
  OutPort(kVolumePort, VolumeValue());

  uint8_t rateCode = 0;  // 44,100 Hz
  uint8_t control = static_cast<uint8_t>(InPort(kFifoControlPort) & 0xF0);
  switch (audioFormat) {
    case film::kAdpcm: rateCode = 3; break;      // 16,537.5 Hz
    case film::kPcm33075: rateCode = 1; break;   // 33,075 Hz
    case film::kPcm44100: rateCode = 0; break;
    default:
      ConsoleWrite(kUnknownFormatMessage, sizeof kUnknownFormatMessage - 1);
      break;
  }
  OutPort(kFifoControlPort, static_cast<uint8_t>(control | rateCode));
  OutPort(kFifoSetupPort, kFormat16BitStereo);
  OutPort(kVolumePort, VolumeValue());

  // 0xA46A takes the threshold only while the interrupt bit is set.
  DisableInterrupts();
  SetBits(kFifoControlPort, kFifoInterruptOn);
  OutPort(kFifoSetupPort, kThreshold16256);
  ClearBits(kFifoControlPort, kFifoInterruptOn);
  UnmaskBoardLine();
  EnableInterrupts();

  FlushPcmFifo();  // the stopped FIFO is full of silence
  pcmOutput.soundSetUp = true;
}

void ShutDownSound() {
  if (!pcmOutput.soundSetUp) return;
  DisableInterrupts();
  MaskBoardLine();
  OutPort(kFifoControlPort, 0);  // stopped, interrupt off, flag cleared, rate code 0
  UnmaskBoardLine();
  WriteOpnaRegister(kOpnaTimerControl, kOpnaTimersStopped);
  SetInterruptVector(pcmOutput.boardVector, pcmOutput.savedBoardVector);
  OutPort(kBoardIdPort, static_cast<uint8_t>(InPort(kBoardIdPort) & 0xF0));
  EnableInterrupts();
  pcmOutput.soundSetUp = false;
}

}  // namespace kinema
