// The scaled line writers: one line of ScreenPixels into the VRAM window,
// 1x, 2x or 3x wide, plain or widened by a further 1.25.
#pragma once

#include <cstdint>

namespace kinema {

using LineWriter = void (*)(uint8_t* destination, const uint8_t* source);

// Each writes display.lineStride source bytes (display_state.h); the three
// zoom slots there hold the writers of the current aspect.
void WriteLine1x(uint8_t* destination, const uint8_t* source);
void WriteLine2x(uint8_t* destination, const uint8_t* source);
void WriteLine3x(uint8_t* destination, const uint8_t* source);
void WriteLine1xAspect(uint8_t* destination, const uint8_t* source);
void WriteLine2xAspect(uint8_t* destination, const uint8_t* source);
void WriteLine3xAspect(uint8_t* destination, const uint8_t* source);

}  // namespace kinema
