/*
 * Puts the player's globals back to fixed starting values, so that a second run in one process
 * inherits nothing from the first through them. Memory held for playback and for the frame size
 * table goes through its own release functions; the rest is plain assignment, a memset for the two
 * sound buffers and ResetPcmOutputState.
 */
#include "app/program_state.h"

#include <cstdlib>
#include <cstring>

#include "app/options.h"
#include "display/display_mode.h"
#include "display/line_writers.h"
#include "display/port_map.h"
#include "movie/movie_header.h"
#include "platform/tick_timer.h"
#include "player/playback.h"
#include "sound/audio_frames.h"
#include "sound/pcm_output.h"

namespace kinema {

void ResetProgramState() {
  ReleasePlaybackMemory();
  playerOptions = PlayerOptions{};
  keyMap = KeyMap{};
  ReleaseFrameSizeTable();
  movieHeader = MovieHeader{};
  portMap = PortMap{};
  linesPerBand = 0;
  boardControlValue = 0;
  lineStride = 0;
  zoom1Writer = WriteLine1x;
  zoom2Writer = WriteLine2x;
  zoom3Writer = WriteLine3x;
  ResetPcmOutputState();
  opnaBank = 0;
  boardVector = 0;
  boardMaskPort = 0;
  boardMaskBit = 0;
  fifoInterruptCount = 0;
  std::memset(rawAudioBuffer, 0, sizeof rawAudioBuffer);
  std::memset(pcmStagingBuffer, 0, sizeof pcmStagingBuffer);
  // Left alone, this pointer would keep the position the last run had reached.
  fifoSource = pcmStagingBuffer;
  bytesPerInterrupt = 0;
  adpcmSample = 0;
  adpcmStepIndex = 0;
  tickCount = 0;
}

}  // namespace kinema
