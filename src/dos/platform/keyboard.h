// The keyboard BIOS calls of the playback loop.
#pragma once

#include <cstdint>

namespace kinema {

// Function 3: the key buffer is emptied.
void ResetKeyboard();
// 0 when a key is waiting, 255 when none is.
uint16_t KeyWaiting();
// Waits for a key and returns its scan code; keys typed ahead are dropped.
uint16_t ReadKey();

}  // namespace kinema
