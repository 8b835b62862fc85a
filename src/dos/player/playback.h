// The playback loop.
#pragma once

#include <cstdint>

#include "dos/options/options.h"

namespace kinema {

// Whether PlayMovie can show the open film with the options as they stand:
// 0, or 255 after printing why not. The entry sequence asks before it touches
// the display or the sound board; PlayMovie asks again before it takes its
// buffers.
uint16_t CheckPlayableFilm();

// Plays the film: 0 when it ended, 255 after a quit key or a missing
// buffer or file.
uint16_t PlayMovie(const char* movieName, KeyMap& keys);

// Gives back the buffers and the file of a playback that was cut off without
// its own way out (a new run of the program in the same process).
void ReleasePlaybackMemory();

}  // namespace kinema
