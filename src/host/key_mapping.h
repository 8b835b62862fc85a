// Host keys to PC-98 keyboard scan codes, and the keys that stay with the
// host (full screen, screenshot, the overlay, the next and the previous film)
// and never reach the emulated keyboard. A host key is its USB HID usage number (keyboard page): the place
// of the key on the keyboard, which SDL's scancodes are and the browser's
// KeyboardEvent.code names, so both front ends share this one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kinema::host {

// Modifier keys held with a press, as bits.
enum KeyModifier : uint16_t { kShiftHeld = 1, kAltHeld = 2, kGuiHeld = 4 };

enum class HostAction { None, ToggleFullScreen, Screenshot, CycleOverlay, NextFilm, PreviousFilm };

// The front end's own use of a key press, if it has one.
HostAction HostActionOfKey(uint16_t usage, uint16_t modifiers);

// The PC-98 scan code of a key press, or nothing when the key has none (or is
// the host's). Keys are told apart by their place on the keyboard, so the
// layout of the host keyboard does not matter.
std::optional<uint8_t> Pc98ScanCodeOfKey(uint16_t usage, uint16_t modifiers);

// The usage of a key that the browser names by its KeyboardEvent.code
// ("KeyA", "ArrowUp", "Numpad7"); 0 for a key that this table does not know.
uint16_t KeyUsageOfCode(std::string_view code);

}  // namespace kinema::host
