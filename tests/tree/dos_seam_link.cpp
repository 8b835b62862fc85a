// The DOS player linked whole with nothing under it but the platform
// primitives, here each a stand-in that answers as an empty machine would:
// were any part of the player to call into the machine or a host other than
// through src/platform, this program would not link. Run, it only says so.
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace kinema {

uint8_t InPort(uint16_t) { return 0xFF; }
void OutPort(uint16_t, uint8_t) {}
void OutPortString(uint16_t, const uint8_t*, size_t) {}
void DisableInterrupts() {}
void EnableInterrupts() {}
InterruptHandler GetInterruptVector(uint8_t) { return nullptr; }
void SetInterruptVector(uint8_t, InterruptHandler) {}
uint8_t ReadBiosByte(uint16_t, uint16_t) { return 0; }
void WriteBiosByte(uint16_t, uint16_t, uint8_t) {}
KeyboardBiosResult CallKeyboardBios(uint8_t) { return {}; }
VramWindow GetVramWindow(uint16_t) { return {}; }
void Idle() {}
void ConsoleWrite(const char*, size_t) {}
void ConsolePrintf(const char*, ...) {}
uint8_t ConsoleReadKey() { return 0x1B; }
bool ConsoleKeyWaiting() { return false; }
const char* ProgramFilePath() { return ""; }
const char* SettingsFileOverride() { return nullptr; }
const char* HostFileOf(const char* name) { return name; }

}  // namespace kinema

int main() {
  std::puts("the DOS player links over the platform primitives alone");
  return 0;
}
