// The banked VRAM window and the BitBlt engine.
#pragma once

#include <cstdint>

namespace kinema {

// Points the window at screen pixel (x, y) and returns its offset in the window.
uint16_t SelectWindow(int16_t x, int16_t y);
// Copies a width x height pixel rectangle inside video memory; returns once started.
void BlitCopy(int16_t dstX, int16_t dstY, int16_t srcX, int16_t srcY, int16_t width, int16_t height);
// Fills a rectangle with black; returns when the engine has finished.
void BlitFill(int16_t x, int16_t y, int16_t width, int16_t height);
// Blacks out the whole screen of the mode set.
void ClearScreen();
void WaitBlitIdle();

}  // namespace kinema
