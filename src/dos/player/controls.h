// The key dispatches of the poster phase and the play phase.
#pragma once

#include <cstdint>

namespace kinema {

enum class KeyOutcome { GoOn, StartPlaying, Quit };

KeyOutcome HandlePosterKey(uint16_t scanCode);
KeyOutcome HandlePlayKey(uint16_t scanCode);

}  // namespace kinema
