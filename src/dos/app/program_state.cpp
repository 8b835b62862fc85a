#include "dos/app/program_state.h"

#include <cstdlib>
#include <cstring>

#include "dos/options/options.h"
#include "dos/display/display_mode.h"
#include "dos/display/line_writers.h"
#include "dos/display/port_map.h"
#include "dos/movie/movie_header.h"
#include "dos/platform/tick_timer.h"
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
  fifoSource = pcmStagingBuffer;
  bytesPerInterrupt = 0;
  adpcmDecoder = film::AdpcmDecoder{};
  tickCount = 0;
}

}  // namespace kinema
