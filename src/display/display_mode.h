// Switching the display to the accelerator's 640 x 400 or 640 x 480 5:5:5
// mode and handing it back to the PC-98 screen.
#pragma once

#include <cstdint>

namespace kinema {

extern uint8_t boardControlValue;

void SetDisplayMode();
void RestoreDisplay();
void SetHiddenDac(uint8_t value);

}  // namespace kinema
