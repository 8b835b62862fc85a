// The key dispatches of the poster phase and the play phase. Every test is
// made whatever the earlier ones did, so one scan code bound to several
// actions performs all of them, in the order below.
#include "dos/player/controls.h"

#include <algorithm>

#include "dos/options/options.h"
#include "dos/system/keyboard.h"
#include "platform/platform.h"
#include "dos/player/playback_state.h"
#include "dos/sound/audio_frames.h"
#include "dos/sound/pcm_output.h"

namespace kinema {

namespace {

constexpr uint16_t kSpaceKey = 0x34;

// Keypad 7 8 9 / 4 5 6 / 1 2 3, as the cells lie on the screen.
constexpr uint16_t kGridKeys[kGridCells] = {0x42, 0x43, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C};

void ToggleGridCells(uint16_t scanCode) {
  for (int cell = 0; cell < kGridCells; ++cell) {
    if (scanCode == kGridKeys[cell]) playback.gridCells[cell] = static_cast<int16_t>(-playback.gridCells[cell]);
  }
}

// The FIFO stops while the player waits for the key that ends the pause; that
// key has no other effect.
void Pause() {
  OutPort(kFifoControlPort, InPort(kFifoControlPort) & ~kFifoRun);
  ReportStatus(PlaybackStatus::Phase::Paused);
  ReadKey();
  OutPort(kFifoControlPort, InPort(kFifoControlPort) | kFifoRun);
}

void WriteVolume() { OutPort(kVolumePort, VolumeValue()); }

// A backward move that would pass frame 0 goes on from frame 0, with the sound
// decoder started afresh as at the start of the film. The loop adds 1 before
// the next frame, so -1 makes frame 0 the next one shown.
void MoveTo(int32_t frameBeforeNext) {
  if (frameBeforeNext < 0) {
    playback.currentFrame = -1;
    ResetAdpcmState();
  } else {
    playback.currentFrame = std::min(frameBeforeNext, kMaxPlayableFrames);
  }
}

}  // namespace

KeyOutcome HandlePosterKey(uint16_t scanCode) {
  const KeyMap& keys = *playback.keys;
  if (scanCode == kEscKey) return KeyOutcome::Quit;
  if (scanCode == keys.zoomIn) ZoomIn();
  if (scanCode == keys.zoomOut) ZoomOut();
  if (scanCode == keys.rewind) ShowPosterFrame(std::max(playback.currentFrame - 1, 0));
  if (scanCode == keys.fastForward && playback.currentFrame + 1 < playback.playableFrames) {
    ShowPosterFrame(playback.currentFrame + 1);
  }
  ToggleGridCells(scanCode);
  if (scanCode == kReturnKey || scanCode == kSpaceKey) return KeyOutcome::StartPlaying;
  return KeyOutcome::GoOn;
}

KeyOutcome HandlePlayKey(uint16_t scanCode) {
  const KeyMap& keys = *playback.keys;
  PlayerOptions& options = playerOptions;
  ToggleGridCells(scanCode);
  if (scanCode == keys.pause) Pause();
  if (scanCode == keys.rewind) MoveTo(playback.currentFrame - options.rewindStep);
  if (scanCode == keys.fastForward) MoveTo(playback.currentFrame + options.forwardStep);
  if (scanCode == keys.setPointA) options.pointA = static_cast<int16_t>(playback.currentFrame);
  if (scanCode == keys.setPointB) options.pointB = static_cast<int16_t>(playback.currentFrame);
  if (scanCode == keys.toggleAbRepeat) options.abRepeat = static_cast<int16_t>(-options.abRepeat);
  if (scanCode == keys.zoomIn) ZoomIn();
  if (scanCode == keys.zoomOut) ZoomOut();
  if (scanCode == keys.volumeUp) {
    options.volume = static_cast<int16_t>(std::min(options.volume + 1, 15));
    WriteVolume();
  }
  if (scanCode == keys.volumeDown) {
    options.volume = static_cast<int16_t>(std::max(options.volume - 1, 0));
    WriteVolume();
  }
  if (scanCode == kEscKey || scanCode == kReturnKey) return KeyOutcome::Quit;
  return KeyOutcome::GoOn;
}

}  // namespace kinema
