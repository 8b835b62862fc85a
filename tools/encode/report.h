// What encode tells once the film is written: its summary line, and notes
// on the sound's level, clipping, pictures altered, and how the sound fits
// the pictures.
#pragma once

#include "encode/encoding.h"

namespace kinema::tools {

void TellWhatWasWritten(const Encoding& job);
// Where the film's length is not the sound's (or --interval changed a film
// input's), how much sound was cut or filled with silence.
void TellHowSoundFits(const Encoding& job);

}  // namespace kinema::tools
