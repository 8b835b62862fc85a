// The seam between the player and the PC-9821 it runs on.
//
// The player reaches hardware only through these free functions; the emulated
// machine defines them, forwarding each to the machine that is attached. Both
// sides include this header and neither includes the other, so nothing above
// it knows which PC it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinema {

// ---- I/O ports -------------------------------------------------------------
// Byte input and output on the 16-bit I/O space. Every call reaches the device
// at once, exactly once, in program order; a read is never cached, so status
// bits can be polled. A write to the wait port 0x5F takes a fixed short time.
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);
// rep outsb: `count` bytes written one after the other to `port`, each as
// OutPort would write it.
void OutPortString(uint16_t port, const uint8_t* bytes, size_t count);

constexpr uint16_t kIoWaitPort = 0x5F;

// ---- Interrupts ------------------------------------------------------------
// An interrupt handler is a plain function. It is entered with interrupts
// disabled, sends its own end-of-interrupt commands and returns; the flag is
// restored on return, as iret does.
using InterruptHandler = void (*)();

void DisableInterrupts();  // cli
void EnableInterrupts();   // sti
InterruptHandler GetInterruptVector(uint8_t vector);
void SetInterruptVector(uint8_t vector, InterruptHandler handler);

// ---- BIOS work area --------------------------------------------------------
uint8_t ReadBiosByte(uint16_t segment, uint16_t offset);
void WriteBiosByte(uint16_t segment, uint16_t offset, uint8_t value);

// ---- Keyboard BIOS (software interrupt 18h) --------------------------------
// Function 0 waits for a key and returns scan code (high byte of ax) and
// character code (low byte); function 1 reports in bh whether a key is waiting
// (1) or not (0), with the key in ax; function 3 initialises the keyboard.
struct KeyboardBiosResult {
  uint16_t ax = 0;
  uint8_t bh = 0;
};
KeyboardBiosResult CallKeyboardBios(uint8_t function);

// ---- VRAM window -----------------------------------------------------------
// The real-mode memory at a segment: the accelerator's window when the segment
// is the one it decodes, plain memory otherwise. Offsets 0 to size - 1 may be
// read and written through `bytes`; the window registers decide which video
// memory they show. A write is in video memory before the next port access.
struct VramWindow {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
};
VramWindow GetVramWindow(uint16_t segment);

// ---- Time ------------------------------------------------------------------
// Called once per turn of every busy wait on an interrupt counter or a key.
// On the hardware this would be hlt or nothing; here time passes in it.
void Idle();

// ---- DOS services ----------------------------------------------------------
// Console output: Shift-JIS bytes, written unchanged.
void ConsoleWrite(const char* bytes, size_t count);
// printf-style formatted console output.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Console key input without echo: waits for a key and returns its character.
uint8_t ConsoleReadKey();
// True when a key is waiting for ConsoleReadKey.
bool ConsoleKeyWaiting();
// Full path of the running program file.
const char* ProgramFilePath();
// The file that the DOS file name `name` opens: `name` itself, or the file
// that the host hands the program under that name.
const char* HostFileOf(const char* name);
// The settings file that the host names in place of KINEMA.INI beside the
// program, or null when it names none.
const char* SettingsFileOverride();

}  // namespace kinema
