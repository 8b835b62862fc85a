// The screens a host shows, each when the sound of the same moment reaches
// the speaker (KINEMA_SYNC=sound), shared by the window host and the web host.
//
// The player draws a frame and then hands that frame's sound to the FIFO
// handler, which sends it at the next FIFO interrupt: behind everything the
// FIFO holds at the draw. So a screen's moment is a place in the FIFO's byte
// stream: the bytes the host was handed before it plus the FIFO's level when
// it was drawn, taken when the player reports the picture drawn (its status),
// since with the fast clock the interrupt may come before the host looks at
// the screen. The speaker reaches that place once the host's sound output
// has played all the bytes handed to it before it (handed less what is still
// queued). Screens wait here until then; while no sound plays (none, a
// device that ran dry or stopped) nothing can reach them, and while the player
// does not play (its poster, a pause) nothing is to be heard with them: then
// the newest is shown at once, as with KINEMA_SYNC=draw.
//
// A FIFO that is emptied (the flush before a repeated pass) drops the sound of
// the screens that wait; they are shown at once, as the next screen comes.
//
// At most kMaxScreens wait: a screen that would be one too many pushes the
// oldest out onto the display early, so memory stays bounded (about 22 MB of
// 640 x 480 screens) and the picture still moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "dos/player/playback_status.h"
#include "machine/machine.h"
#include "machine/screen_image.h"

namespace kinema::host {

// The bytes in the FIFO of `machine`'s sound board now (0 without either).
uint64_t FifoLevel(machine::Machine* machine);

class ScreenQueue {
 public:
  // More than a FIFO's threshold of sound and the device's queue at 60 frames a second.
  static constexpr size_t kMaxScreens = 24;

  struct Screen {
    machine::ScreenImage image;
    uint64_t soundAt = 0;  // the place of its moment in the sound handed to the host
    int32_t frame = -1;    // the frame the player reported with it
  };

  // The player's status after a picture drawn (or at a pause), with
  // `fifoLevel` bytes in the FIFO: the next screen presented is that picture.
  void SeeStatus(const PlaybackStatus& status, uint64_t fifoLevel);
  // Bytes that left the FIFO for the host's sound output.
  void SoundHanded(size_t bytes) { handed_ += bytes; }
  // The screen the machine shows now, with `fifoLevel` bytes in the FIFO (its
  // place where no status came since the last one). `image` is taken; it gets
  // back memory to be used again.
  void Present(machine::ScreenImage& image, uint64_t fifoLevel);
  // The screen to show now, or null when the shown one stays: the newest that
  // the speaker has reached, `queuedBytes` of the handed sound being yet to be
  // heard; with no sound playing (nullopt) or the player not playing, the newest.
  const Screen* Due(std::optional<uint64_t> queuedBytes);
  // Bytes the speaker has yet to play before the next waiting screen is due
  // (nullopt when none waits).
  std::optional<uint64_t> BytesToNext(uint64_t queuedBytes) const;
  // Every waiting screen is dropped but the newest, which is due at once (a
  // film ends, the sound is stopped).
  void ShowNewest();
  // The player's `status` told of the screen shown: while it plays, with the
  // frame on the screen (its last drawn is shown at once otherwise).
  PlaybackStatus ShownStatus(const PlaybackStatus& status) const;
  size_t waiting() const { return waiting_.size(); }
  // The screen shown last (frame -1 before any).
  const Screen& shown() const { return shown_; }

 private:
  void ShowFront();

  uint64_t handed_ = 0;
  bool playing_ = false;  // the player's phase: playing, not the poster or a pause
  bool drawn_ = false;    // a status came since the last screen presented
  uint64_t drawnAt_ = 0;  // the place then
  int32_t frame_ = -1;    // the frame of the last status
  std::deque<Screen> waiting_;
  Screen shown_;
  bool fresh_ = false;  // shown_ changed since Due last returned it
  std::vector<machine::ScreenImage> spare_;
};

}  // namespace kinema::host
