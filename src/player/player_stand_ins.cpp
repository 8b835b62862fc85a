// Stand-ins until the playback loop and its controls are written.
#include "app/header_report.h"
#include "player/controls.h"
#include "player/playback.h"

namespace kinema {

uint16_t PlayMovie(const char*, KeyMap&) {
  PrintHeaderReport();
  return 0;
}
KeyOutcome HandlePosterKey(uint16_t scanCode) {
  if (scanCode == 0x00) return KeyOutcome::Quit;
  return scanCode == 0x1C || scanCode == 0x34 ? KeyOutcome::StartPlaying : KeyOutcome::GoOn;
}
KeyOutcome HandlePlayKey(uint16_t scanCode) {
  return scanCode == 0x00 || scanCode == 0x1C ? KeyOutcome::Quit : KeyOutcome::GoOn;
}

}  // namespace kinema
