// What the playback loop and its key dispatches share while a film plays.
//
// Everything here lives for one call of PlayMovie. The controls change the
// frame counter, the zoom and the grid; the loop works out from the counter
// where the next frame lies and, for VPK films, rebuilds the picture before it
// so that every seek shows what straight play shows at that frame.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dos/options/options.h"
#include "platform/platform.h"
#include "dos/player/playback_status.h"
#include "film/limits.h"

namespace kinema {

// currentFrame is a signed 16-bit counter in the film's own terms: frame
// 32,767 is the last it can hold, so longer films end after it, where the
// counter would turn to -32,768.
constexpr int32_t kMaxPlayableFrames = 32768;
constexpr int32_t kScreenLineBytes = 1280;  // one 640-pixel line of 2-byte pixels
constexpr int kGridCells = 9;
constexpr int kCentreCell = 4;
constexpr int32_t kNoPicture = INT32_MIN;  // a decode buffer that holds no known frame

struct PlaybackState {
  std::FILE* file = nullptr;
  KeyMap* keys = nullptr;

  // The four frame buffers, each of bufferBytes bytes; decodeBuffer[0] is
  // decodeBufferEven, decodeBuffer[1] decodeBufferOdd (VPK films only).
  uint8_t* readBuffer = nullptr;
  uint8_t* screenPicture = nullptr;
  uint8_t* decodeBuffer[2] = {nullptr, nullptr};
  uint32_t bufferBytes = 0;

  uint32_t frameStride = 0;  // videoBytes + audioBytes of the header
  // The picture's width on the screen at zoom 1: the header's width, widened
  // by a quarter with aspect correction on. 128 as the header record starts.
  uint16_t shownWidth = film::kVpkPictureWidth;
  uint16_t screenWidth = film::kLargestScreenWidth;
  uint16_t screenHeight = film::kLowScreenHeight;
  uint16_t leftOffset = 0;
  uint16_t topOffset = 0;
  uint16_t ticksPerFrame = 0;
  int32_t heldKey = -1;      // a key taken during a long frame's wait, acted on once the frame is shown
  bool tickPacing = false;   // paced by the 1 ms tick rather than by the FIFO
  bool tickStarted = false;

  int32_t currentFrame = 0;
  int32_t playableFrames = 0;  // frames that can be shown (see kMaxPlayableFrames)
  bool endsEarly = false;      // the file ends before the frames its header counts
  bool tableEndsEarly = false; // VPK: the size table lists fewer frames than the header counts
  int16_t gridCells[kGridCells] = {};

  // The picture that the poster phase shows: the header's poster, or the
  // frame stepped to.
  const uint8_t* posterSource = nullptr;
  int32_t posterBytes = 0;

  // VPK films: where each frame starts (playableFrames + 1 entries), a decoded
  // picture of every checkpointInterval-th frame, and which frame each decode
  // buffer holds (-1: the black picture before frame 0).
  bool vpk = false;
  uint64_t* frameOffsets = nullptr;
  uint8_t* checkpoints = nullptr;
  int32_t checkpointInterval = 0;
  int32_t checkpointCount = 0;  // pictures of frames K, 2K, ... (K = checkpointInterval)
  int32_t heldFrame[2] = {kNoPicture, kNoPicture};
};

extern PlaybackState playback;

// The centring offsets of the current zoom.
void ComputeCentring();
// Zoom steps of both phases: a step is taken, with one clear of the screen,
// only when the picture still fits the screen at the new zoom.
void ZoomIn();
void ZoomOut();
// Poster phase: reads (VPK: rebuilds) frame `frame` for showing; currentFrame
// becomes `frame`.
void ShowPosterFrame(int32_t frame);
// Tells the host what is shown now (see ReportPlaybackStatus).
void ReportStatus(PlaybackStatus::Phase phase);
// VPK films: makes the decode buffer of `frame` hold the picture that straight
// play decodes at that frame (-1: the black picture before frame 0).
void RebuildPicture(int32_t frame);

}  // namespace kinema
