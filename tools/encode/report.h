// What encode tells once the film is written: its summary line, and notes
// on the sound's level, clipping, pictures altered, and how the sound fits
// the pictures.
#pragma once

#include "encode/film_writer.h"
#include "encode/picture_source.h"
#include "encode/plan.h"
#include "encode/sound.h"

namespace kinema::tools {

void TellWhatWasWritten(const EncodeOptions& o, const FilmPlan& plan, const FilmLayout& layout,
                        const FilmWriter& writer, const FrameSoundCoder& sound, const SoundLevel& level);
// Where the film's length is not the sound's (or --interval changed a film
// input's), how much sound was cut or filled with silence.
void TellHowSoundFits(const EncodeOptions& o, const FilmPlan& plan, PictureSource& source, const FilmWriter& writer,
                      const FrameSoundCoder& sound, bool held);

}  // namespace kinema::tools
