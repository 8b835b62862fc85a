// Switching the display to the accelerator's 640 x 400 or 640 x 480 5:5:5
// mode and handing it back to the PC-98 screen.
#pragma once

#include <cstdint>

namespace kinema {

// One register write of a mode table; an index of 0xFF ends the table.
struct RegisterPair {
  uint8_t index;
  uint8_t value;
};
constexpr uint8_t kTableEnd = 0xFF;

extern const RegisterPair SequencerTable[];
extern const RegisterPair Crtc400Table[];
extern const RegisterPair Crtc480Table[];
extern const RegisterPair GraphicsTable[];
extern const RegisterPair AttributeTable[];

void SetDisplayMode();
void RestoreDisplay();
void SetHiddenDac(uint8_t value);

}  // namespace kinema
