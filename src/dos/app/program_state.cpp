#include "dos/app/program_state.h"

#include <cstdlib>
#include <cstring>

#include "dos/options/options.h"
#include "dos/display/display_state.h"
#include "dos/movie/movie_header.h"
#include "dos/system/tick_timer.h"
#include "dos/player/playback.h"
#include "dos/sound/audio_frames.h"
#include "dos/sound/pcm_output.h"

namespace kinema {

void ResetProgramState() {
  ReleasePlaybackMemory();
  playerOptions = PlayerOptions{};
  keyMap = KeyMap{};
  ReleaseFrameSizeTable();
  movieHeader = MovieHeader{};
  display = DisplayState{};
  pcmOutput = PcmOutputState{};
  tickTimer = TickState{};
  soundBuffers = SoundBuffers{};
  frameSound = FrameSound{};
}

}  // namespace kinema
