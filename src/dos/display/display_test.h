// The hidden display test mode: colour bars on the built-in accelerator.
#pragma once

#include <cstdint>

namespace kinema {

// The colour of each bar's palette entry, 8 bits a channel (entries 0 to 9).
extern const int16_t BarRed[10];
extern const int16_t BarGreen[10];
extern const int16_t BarBlue[10];

// Writes one DAC entry; each 8-bit channel is shifted down to the DAC's 6 bits.
void SetPaletteEntry(uint8_t index, int16_t red, int16_t green, int16_t blue);

// 0 after the picture was shown, 255 when it stopped early.
uint16_t RunDisplayTest();

}  // namespace kinema
