// The platform primitives over the emulated machine that is attached.
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "machine/keyboard_bios.h"
#include "machine/machine.h"

namespace kinema {

namespace {
// Forwards the platform's free functions to the attached machine: port, interrupt and BIOS calls
// go to its primitives, console output to its host and console keys to its keyboard. M() looks the
// machine up on each call, so a ScopedMachine takes effect at once; one must be attached before
// any of these runs.
machine::Machine& M() { return *machine::CurrentMachine(); }
}  // namespace

uint8_t InPort(uint16_t port) { return M().In(port); }
void OutPort(uint16_t port, uint8_t value) { M().Out(port, value); }
void OutPortString(uint16_t port, const uint8_t* bytes, size_t count) { M().OutString(port, bytes, count); }
void DisableInterrupts() { M().Cli(); }
void EnableInterrupts() { M().Sti(); }
InterruptHandler GetInterruptVector(uint8_t vector) { return M().GetVector(vector); }
void SetInterruptVector(uint8_t vector, InterruptHandler handler) { M().SetVector(vector, handler); }
uint8_t ReadBiosByte(uint16_t segment, uint16_t offset) { return M().PeekByte(segment, offset); }
void WriteBiosByte(uint16_t segment, uint16_t offset, uint8_t value) { M().PokeByte(segment, offset, value); }
KeyboardBiosResult CallKeyboardBios(uint8_t function) { return M().KeyboardBiosCall(function); }
VramWindow GetVramWindow(uint16_t segment) { return M().Window(segment); }
// Interrupt handlers can run inside this call, and MachineHalt can leave through it.
void Idle() { M().Idle(); }

void ConsoleWrite(const char* bytes, size_t count) { M().host().ConsoleOut(bytes, count); }

void ConsolePrintf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length without the terminator, even when it cut the text: 511 still
  // fits, 512 takes the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    ConsoleWrite(small, static_cast<size_t>(n));
    return;
  }
  std::vector<char> large(static_cast<size_t>(n) + 1);
  // The first pass used up the argument list, so it has to be started again.
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  ConsoleWrite(large.data(), static_cast<size_t>(n));
}

uint8_t ConsoleReadKey() { return M().keyboard().ReadCharacter(); }
bool ConsoleKeyWaiting() { return M().keyboard().ConsoleKeyWaiting(); }
const char* ProgramFilePath() { return M().programPath.c_str(); }
// The result is either `name` itself or a pointer into the machine's string, valid only while that
// string stays unchanged.
const char* HostFileOf(const char* name) {
  return !M().handedName.empty() && M().handedName == name ? M().handedFile.c_str() : name;
}
const char* SettingsFileOverride() { return M().settingsPath.empty() ? nullptr : M().settingsPath.c_str(); }

}  // namespace kinema
