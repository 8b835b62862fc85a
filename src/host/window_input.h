// What a person does at the window: PC-98 keys for the emulated keyboard, the
// host's own keys (full screen, screenshot), a close, an expose to redraw.
#pragma once

#include "host/sdl_window.h"
#include "machine/keyboard_bios.h"

namespace kinema::host {

struct WindowInput {
  bool keyCame = false;  // a key went to the keyboard
  bool closed = false;   // the window was closed (nothing after it was read)
  bool pointerMoved = false;    // the mouse moved over the window
  bool overlayCycled = false;   // Alt+O: the overlay kept shown, kept hidden, or following changes
  int filmStep = 0;             // Alt+Right, Alt+Left: on to the next film (1) or back to the one before (-1)
};

// SDL's modifier state as the key table's KeyModifier bits.
uint16_t KeyModifiersOf(uint16_t sdlModifiers);

// Handles the window's pending events.
WindowInput ReadWindowEvents(SdlWindow& window, machine::KeyboardBios& keyboard);

// Saves what the window shows as kinema-screenshot-NNNN.png in the current
// directory (the first free number) and says where on standard error.
void SaveScreenshot(const SdlWindow& window);

}  // namespace kinema::host
