// Host keys to PC-98 keyboard scan codes, and the keys that stay with the
// host (full screen, screenshot, the overlay, the next and the previous film)
// and never reach the emulated keyboard.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>

namespace kinema::host {

enum class HostAction { None, ToggleFullScreen, Screenshot, CycleOverlay, NextFilm, PreviousFilm };

// The front end's own use of a key press, if it has one.
HostAction HostActionOfKey(SDL_Scancode key, uint16_t modifiers);

// The PC-98 scan code of a key press, or nothing when the key has none (or is
// the host's). Keys are told apart by their place on the keyboard, so the
// layout of the host keyboard does not matter.
std::optional<uint8_t> Pc98ScanCodeOfKey(SDL_Scancode key, uint16_t modifiers);

}  // namespace kinema::host
