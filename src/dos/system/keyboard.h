// The keyboard BIOS calls of the playback loop.
#pragma once

#include <cstdint>

namespace kinema {

// The scan codes of the two keys with fixed meanings in the playback loop.
constexpr uint16_t kEscKey = 0x00;
constexpr uint16_t kReturnKey = 0x1C;

// Function 3: the key buffer is emptied.
void ResetKeyboard();
// 0 when a key is waiting, 255 when none is.
uint16_t KeyWaiting();
// Waits for a key and returns its scan code; keys typed ahead are dropped.
uint16_t ReadKey();

}  // namespace kinema
