// The playback loop: buffers, screen layout, poster phase, passes over the
// film, pacing, drawing and the 3 x 3 grid.
#include "dos/player/playback.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dos/movie/header_report.h"
#include "dos/display/display_state.h"
#include "dos/display/line_writers.h"
#include "dos/display/port_map.h"
#include "dos/display/vram_blit.h"
#include "dos/movie/movie_header.h"
#include "dos/system/keyboard.h"
#include "platform/platform.h"
#include "dos/system/tick_timer.h"
#include "dos/player/controls.h"
#include "dos/player/playback_state.h"
#include "dos/sound/audio_frames.h"
#include "dos/sound/pcm_output.h"
#include "film/header_reader.h"
#include "film/limits.h"
#include "film/player_messages.h"
#include "film/regular_file.h"
#include "film/seek.h"

namespace kinema {

PlaybackState playback;

namespace {

// ファイル%sが見つかりません.\n (the loop's own wording, without the blanks of the header reader's)
constexpr const char* kFileMissingMessage =
    "\x83\x74\x83\x40\x83\x43\x83\x8B%s\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";
// この形式には対応していません.\n and このファイルはVPK形式ではありません.\n, as the header reader says them.
const std::string kUnsupportedMessage = film::PlayerMessage(film::Reason::kUnknownKind, film::kVpk, "");
const std::string kNotVpkMessage = film::PlayerMessage(film::Reason::kWrongMagic, film::kVpk, "");
using film::kNoMemoryMessage;

constexpr uint32_t kLargestReadBytes = film::kMaxVideoBytes;  // one read of the file
constexpr int32_t kMaxCheckpoints = 256;     // 7.5 MB of decoded pictures at most
constexpr int32_t kMinCheckpointInterval = 16;
constexpr uint16_t kScreenWidth = film::kLargestScreenWidth;  // both modes

// The lines of the screen that displayMode chooses.
uint16_t ScreenHeight() { return playerOptions.displayMode == 1 ? film::kLargestScreenHeight : film::kLowScreenHeight; }

PlaybackState& S() { return playback; }

uint8_t* DecodeBuffer(int32_t frame) { return S().decodeBuffer[frame & 1]; }

uint64_t FrameOffset(int32_t frame) {
  if (S().vpk) return S().frameOffsets[frame];
  return uint64_t{movieHeader.firstFrameOffset} + uint64_t(uint32_t(frame)) * S().frameStride;
}

uint16_t VpkCodeBytes(int32_t frame) { return GetBigEndian16(movieHeader.frameSizeTable + 2 * frame); }

size_t ReadAt(uint64_t offset, uint8_t* buffer, uint32_t count) {
  if (!film::SeekTo(S().file, offset)) return 0;
  return std::fread(buffer, 1, count, S().file);
}

// ---- VPK pictures ------------------------------------------------------------

// Decodes the codes now in readBuffer as frame `frame` into its buffer,
// against the picture of the frame before it in the other buffer. A stream
// cut short leaves the rest of the picture to the decoder; starting from
// black makes the same codes give the same picture whichever way the frame
// was reached.
void DecodeReadFrame(int32_t frame, size_t codeBytes) {
  uint8_t* current = DecodeBuffer(frame);
  std::memset(current, 0, kVpkPictureBytes);
  DecodeVpkFrame(current, DecodeBuffer(frame + 1), S().readBuffer, codeBytes);
  S().heldFrame[frame & 1] = frame;
}

void ReadAndDecodeFrame(int32_t frame) {
  size_t got = ReadAt(S().frameOffsets[frame], S().readBuffer, VpkCodeBytes(frame));
  DecodeReadFrame(frame, got);
}

uint8_t* Checkpoint(int32_t index) { return S().checkpoints + size_t(index - 1) * kVpkPictureBytes; }

// Frame start offsets from the size table, and a decoded picture of every
// K-th frame, so that a move to any frame decodes at most K frames.
bool PrepareVpkSeeking() {
  int32_t frames = S().playableFrames;
  S().frameOffsets = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * size_t(frames + 1)));
  if (S().frameOffsets == nullptr) return false;
  uint64_t offset = movieHeader.firstFrameOffset;
  for (int32_t i = 0; i < frames; ++i) {
    S().frameOffsets[i] = offset;
    offset += VpkCodeBytes(i) + uint64_t{movieHeader.audioBytes};
  }
  S().frameOffsets[frames] = offset;

  S().checkpointInterval = std::max(kMinCheckpointInterval, (frames + kMaxCheckpoints - 1) / kMaxCheckpoints);
  S().checkpointCount = frames > 0 ? (frames - 1) / S().checkpointInterval : 0;
  if (S().checkpointCount == 0) return true;
  S().checkpoints = static_cast<uint8_t*>(std::malloc(size_t(S().checkpointCount) * kVpkPictureBytes));
  if (S().checkpoints == nullptr) return false;
  std::memset(DecodeBuffer(-1), 0, kVpkPictureBytes);
  S().heldFrame[1] = -1;
  int32_t last = S().checkpointCount * S().checkpointInterval;
  for (int32_t frame = 0; frame <= last; ++frame) {
    ReadAndDecodeFrame(frame);
    if (frame > 0 && frame % S().checkpointInterval == 0) {
      std::memcpy(Checkpoint(frame / S().checkpointInterval), DecodeBuffer(frame), kVpkPictureBytes);
    }
  }
  return true;
}

// ---- drawing -----------------------------------------------------------------

// Writes one screen line unless it would reach past the window.
void WriteLine(const VramWindow& window, uint32_t offset, uint32_t bytes, LineWriter writer, const uint8_t* source) {
  if (window.bytes == nullptr || offset + bytes > window.size) return;
  writer(window.bytes + offset, source);
}

const uint8_t* PictureLine(int32_t line) { return S().screenPicture + line * display.lineStride; }

// The picture at zoom `zoom`: bands of screen lines, each a whole number of
// enlarged picture lines, one window position a band. The last band of a
// picture whose height is not a multiple of it holds only the lines left.
void DrawZoomed(int32_t zoom, LineWriter writer) {
  int32_t bandLines = std::max<int32_t>(zoom, display.linesPerBand - display.linesPerBand % zoom);
  int32_t pictureLinesPerBand = bandLines / zoom;
  int32_t height = movieHeader.height;
  uint32_t lineBytes = 2u * uint32_t(zoom) * S().shownWidth;
  bool everyLine = playerOptions.lineSkipOff != 0;
  VramWindow window = GetVramWindow(display.portMap.windowSegment);
  for (int32_t first = 0; first < height; first += pictureLinesPerBand) {
    uint32_t offset = SelectWindow(static_cast<int16_t>(S().leftOffset),
                                   static_cast<int16_t>(first * zoom + S().topOffset));
    int32_t lines = std::min(pictureLinesPerBand, height - first);
    for (int32_t i = 0; i < lines; ++i) {
      const uint8_t* source = PictureLine(first + i);
      uint32_t base = offset + uint32_t(i * zoom * kScreenLineBytes);
      WriteLine(window, base, lineBytes, writer, source);
      if (!everyLine) continue;
      for (int32_t repeat = 1; repeat < zoom; ++repeat) {
        WriteLine(window, base + uint32_t(repeat * kScreenLineBytes), lineBytes, writer, source);
      }
    }
  }
}

void DrawPicture() {
  switch (playerOptions.zoom) {
    case 1: DrawZoomed(1, display.zoom1Writer); break;
    case 2: DrawZoomed(2, display.zoom2Writer); break;
    case 3: DrawZoomed(3, display.zoom3Writer); break;
    default: break;
  }
}

// Copies of the picture just drawn at zoom 1 into the outer cells that are on.
void DrawGridWithBlit() {
  int16_t left = static_cast<int16_t>(S().leftOffset);
  int16_t top = static_cast<int16_t>(S().topOffset);
  for (int cell = 0; cell < kGridCells; ++cell) {
    if (cell == kCentreCell || S().gridCells[cell] != 1) continue;
    int16_t column = static_cast<int16_t>(cell % 3);
    int16_t row = static_cast<int16_t>(cell / 3);
    BlitCopy(static_cast<int16_t>(column * left), static_cast<int16_t>(row * top), left, top,
             static_cast<int16_t>(S().shownWidth), static_cast<int16_t>(movieHeader.height));
  }
}

// The grid drawn by the processor at zoom 1: rows one under the other from the
// top, columns at 0, leftOffset and 1.5 x leftOffset (the third covers part of
// the second). Lines below the screen are left out.
void DrawGridWithoutBlit() {
  int32_t height = movieHeader.height;
  uint32_t lineBytes = 2u * S().shownWidth;
  // Column 2 starts at 1.5 x leftOffset pixels: kept on a whole pixel.
  const uint32_t columnBytes[3] = {0, 2u * S().leftOffset, (3u * S().leftOffset) & ~1u};
  int32_t bandLines = std::max<int32_t>(1, display.linesPerBand);
  VramWindow window = GetVramWindow(display.portMap.windowSegment);
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t first = 0; first < height; first += bandLines) {
      int32_t y = row * height + first;
      if (y >= S().screenHeight) break;
      uint32_t offset = SelectWindow(0, static_cast<int16_t>(y));
      int32_t lines = std::min({bandLines, height - first, S().screenHeight - y});
      for (int32_t column = 0; column < 3; ++column) {
        if (S().gridCells[row * 3 + column] != 1) continue;
        for (int32_t i = 0; i < lines; ++i) {
          WriteLine(window, offset + uint32_t(i * kScreenLineBytes) + columnBytes[column], lineBytes,
                    display.zoom1Writer, PictureLine(first + i));
        }
      }
    }
  }
}

void DrawFrame() {
  if (playerOptions.bltOff != 0) {
    DrawGridWithoutBlit();
  } else if (playerOptions.zoom == 1) {
    DrawPicture();
    DrawGridWithBlit();
  } else {
    DrawPicture();
  }
}

// ---- pacing ------------------------------------------------------------------

// 1 ms ticks from frame to frame. 60 / frameInterval frames a second for
// intervals of 1 to 60; an interval of 0 counts as 1, and a longer one is
// paced at its own length in ms.
uint16_t TicksPerFrame() {
  uint32_t interval = std::max<uint32_t>(1, movieHeader.frameInterval);
  if (interval <= 60) return static_cast<uint16_t>(1000 / (60 / interval));
  uint64_t ms = uint64_t{interval} * 1000 / 60;
  return static_cast<uint16_t>(std::min<uint64_t>(ms, 65535));
}

// The longest frame the tick paces for intervals of 1 to 60 (31 to 60 give
// one frame a second). A longer frame, up to 65.5 s, also looks at the keys
// while it waits, every kKeyLookTicks: ESC and Return end it at once, any
// other key is held and acted on once the frame is shown, as a key that comes
// during a shorter frame is. Frames up to a second read keys only after they
// are shown, so their accesses are the same as ever.
constexpr uint16_t kLongestFrameReadingNoKeys = 1000;
constexpr uint16_t kKeyLookTicks = 10;

// Waits for the next pacing event; false when ESC or Return ended a long
// frame's wait.
bool WaitForPacingEvent() {
  if (S().tickPacing) {
    const volatile uint16_t& ticks = tickTimer.tickCount;
    const bool looksAtKeys = S().ticksPerFrame > kLongestFrameReadingNoKeys;
    uint16_t lookedAt = 0;
    while (ticks < S().ticksPerFrame) {
      if (looksAtKeys && S().heldKey < 0 && static_cast<uint16_t>(ticks - lookedAt) >= kKeyLookTicks) {
        lookedAt = ticks;
        if (KeyWaiting() == 0) {
          const uint16_t key = ReadKey();
          if (key == kEscKey || key == kReturnKey) return false;
          S().heldKey = key;
        }
      }
      Idle();
    }
    tickTimer.tickCount = 0;
  } else {
    while (*static_cast<volatile uint16_t*>(&pcmOutput.fifoInterruptCount) == 0) Idle();
    pcmOutput.fifoInterruptCount = 0;
  }
  return true;
}

// Waits until `count` FIFO interrupts have come since the count was last set
// back, and sets it back. Keys are taken meanwhile: false at once when ESC or
// Return comes, any other key is passed over.
bool WaitForFifoInterrupts(uint16_t count) {
  while (*static_cast<volatile uint16_t*>(&pcmOutput.fifoInterruptCount) < count) {
    if (KeyWaiting() == 0) {
      uint16_t key = ReadKey();
      if (key == kEscKey || key == kReturnKey) return false;
    }
    Idle();
  }
  pcmOutput.fifoInterruptCount = 0;
  return true;
}

// The end of a film with sound: the last frame stays on the screen until its
// sound and all that is queued before it have left the FIFO, at most a FIFO's
// length of sound. 0 then, 255 when ESC or Return ended the wait.
uint16_t PlayOutSound() {
  // The interrupt that ends the last frame sends its sound.
  if (!WaitForFifoInterrupts(1)) return 255;
  // From then on the handler sends silence, 16,384 bytes an interrupt: no
  // fewer than the FIFO holds when an interrupt comes, and no more than fit
  // above that. The first such interrupt comes when the film's sound is down
  // to the threshold, the second once all of it has been played.
  static_assert(kPcmStagingBufferBytes >= kFifoThresholdBytes &&
                kPcmStagingBufferBytes + kFifoThresholdBytes <= kFifoBytes);
  std::memset(soundBuffers.pcmStagingBuffer, 0, kPcmStagingBufferBytes);
  frameSound.fifoSource = soundBuffers.pcmStagingBuffer;
  frameSound.bytesPerInterrupt = kPcmStagingBufferBytes;
  return WaitForFifoInterrupts(2) ? 0 : 255;
}

// ---- the call ----------------------------------------------------------------

void Release() {
  if (S().tickStarted) StopTickTimer();
  ReleasePlaybackMemory();
}

uint16_t ReleaseAndReturn(uint16_t result) {
  Release();
  return result;
}

bool PictureFits(uint32_t zoom) {
  return uint32_t{S().shownWidth} * zoom <= S().screenWidth &&
         uint32_t{movieHeader.height} * zoom <= S().screenHeight;
}

uint32_t LargestVpkCodeBytes() {
  uint32_t largest = 0;
  for (int32_t i = 0; i < S().playableFrames; ++i) largest = std::max<uint32_t>(largest, VpkCodeBytes(i));
  return largest;
}

bool AllocateBuffers() {
  uint8_t** buffers[4] = {&S().readBuffer, &S().screenPicture, &S().decodeBuffer[1], &S().decodeBuffer[0]};
  int count = S().vpk ? 4 : 2;
  for (int i = 0; i < count; ++i) {
    *buffers[i] = static_cast<uint8_t*>(std::calloc(S().bufferBytes, 1));
    if (*buffers[i] == nullptr) return false;
  }
  return true;
}

void PlaySetUp(KeyMap& keys) {
  for (int16_t& cell : S().gridCells) cell = -1;
  S().gridCells[kCentreCell] = 1;
  S().keys = &keys;
  S().screenWidth = kScreenWidth;
  S().screenHeight = ScreenHeight();
  S().shownWidth = movieHeader.width;
  S().vpk = movieHeader.fileKind == kVpk;
  S().frameStride = movieHeader.videoBytes + movieHeader.audioBytes;
  int64_t frames = std::min<int64_t>(movieHeader.frameCount, kMaxPlayableFrames);
  // A VPK film ends after the frames its size table lists.
  const bool tableShort = S().vpk && movieHeader.frameSizeCount < frames;
  if (tableShort) frames = movieHeader.frameSizeCount;
  // A film cut short ends at its last whole frame: the frames after it would
  // show the last picture again with sound that is not there.
  if (movieHeader.framesInFile < frames) {
    frames = movieHeader.framesInFile;
    S().endsEarly = movieHeader.fileEndsEarly;
  } else {
    S().tableEndsEarly = tableShort;
  }
  S().playableFrames = static_cast<int32_t>(frames);
}

// The zoom that the film starts at: the one asked for, or the largest below
// it at which the picture fits the screen.
void FitStartingZoom() {
  uint16_t& zoom = playerOptions.zoom;
  while (zoom >= 2 && zoom <= 3 && !PictureFits(zoom)) --zoom;
}

bool PosterPhase() {
  S().posterSource = S().readBuffer;
  S().posterBytes = static_cast<int32_t>(movieHeader.videoBytes);
  for (;;) {
    ConvertPixels(S().screenPicture, S().posterSource, S().posterBytes);
    DrawPicture();
    ReportStatus(PlaybackStatus::Phase::Poster);
    KeyOutcome outcome = HandlePosterKey(ReadKey());
    if (outcome == KeyOutcome::Quit) return false;
    if (outcome == KeyOutcome::StartPlaying) return true;
  }
}

// One frame of the play phase: read, wait, decode, convert, sound, draw.
// False when ESC or Return ended the wait.
bool ShowFrame(int32_t frame) {
  const uint8_t* source = S().readBuffer;
  int32_t pictureBytes;
  if (S().vpk) {
    RebuildPicture(frame - 1);
    size_t got = ReadAt(S().frameOffsets[frame], S().readBuffer, VpkCodeBytes(frame));
    if (!WaitForPacingEvent()) return false;
    DecodeReadFrame(frame, got);
    source = DecodeBuffer(frame);
    pictureBytes = kVpkPictureBytes;
  } else {
    ReadAt(FrameOffset(frame), S().readBuffer, movieHeader.videoBytes);
    if (!WaitForPacingEvent()) return false;
    pictureBytes = static_cast<int32_t>(movieHeader.videoBytes);
  }
  ConvertPixels(S().screenPicture, source, pictureBytes);
  // Past the end of the file the frame keeps the sound bytes read before.
  size_t soundRead = std::fread(soundBuffers.rawAudioBuffer, 1, movieHeader.audioBytes, S().file);
  static_cast<void>(soundRead);
  PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
  DrawFrame();
  ReportStatus(PlaybackStatus::Phase::Playing);
  return true;
}

// The play phase's key after a frame: one held during its wait, or one
// waiting now. False for a quit key.
bool TakePlayKey() {
  if (S().heldKey >= 0) {
    const auto key = static_cast<uint16_t>(S().heldKey);
    S().heldKey = -1;
    return HandlePlayKey(key) != KeyOutcome::Quit;
  }
  return KeyWaiting() != 0 || HandlePlayKey(ReadKey()) != KeyOutcome::Quit;
}

// Passes over the film until it ends (0) or a quit key (255).
uint16_t PlayPhase() {
  PlayerOptions& options = playerOptions;
  if (options.pointA != 0 && options.pointB != 0) {
    options.abRepeat = 1;
    options.startFrame = static_cast<uint16_t>(std::max<int16_t>(options.pointA, 0));
  }
  S().tickPacing = options.pcmEnabled == 0 || movieHeader.audioBytes == 0;
  for (bool firstPass = true;; firstPass = false) {
    if (S().tickPacing) {
      S().ticksPerFrame = TicksPerFrame();
      if (firstPass) {
        StartTickTimer(1);
        S().tickStarted = true;
      }
    } else {
      OutPort(kFifoControlPort, InPort(kFifoControlPort) | kFifoRun | kFifoInterruptOn);
    }
    bool shownAFrame = false;
    S().currentFrame = options.startFrame;
    while (S().currentFrame < S().playableFrames) {
      if (!ShowFrame(S().currentFrame)) return 255;
      shownAFrame = true;
      if (!TakePlayKey()) return 255;
      if (options.abRepeat == 1 && S().currentFrame >= options.pointB) {
        S().currentFrame = std::max<int32_t>(options.pointA, 0);
      } else {
        S().currentFrame = std::max<int32_t>(S().currentFrame + 1, 0);
      }
    }
    // A pass that showed nothing would spin for ever without reading a key.
    if (!shownAFrame) return 0;
    if (options.repeatOff != 0) {
      if (S().tickPacing) {
        // The last frame stays for its interval.
        return WaitForPacingEvent() ? 0 : 255;
      }
      return PlayOutSound();
    }
    FlushPcmFifo();
    ResetAdpcmState();
  }
}

}  // namespace

// Decodes forward from the nearest picture at hand: a checkpoint or one of the
// two buffers.
void RebuildPicture(int32_t frame) {
  if (S().heldFrame[frame & 1] == frame) return;
  int32_t start = -1;
  int32_t index = S().checkpointInterval > 0 ? frame / S().checkpointInterval : 0;
  index = std::min(index, S().checkpointCount);
  if (index >= 1) start = index * S().checkpointInterval;
  bool inBuffer = false;
  for (int32_t held : S().heldFrame) {
    if (held != kNoPicture && held <= frame && held >= start) {
      start = held;
      inBuffer = true;
    }
  }
  if (!inBuffer) {
    if (start < 0) {
      std::memset(DecodeBuffer(-1), 0, kVpkPictureBytes);
    } else {
      std::memcpy(DecodeBuffer(start), Checkpoint(index), kVpkPictureBytes);
    }
    S().heldFrame[start & 1] = start;
  }
  for (int32_t next = start + 1; next <= frame; ++next) ReadAndDecodeFrame(next);
}

void ReportStatus(PlaybackStatus::Phase phase) {
  PlaybackStatus status;
  status.phase = phase;
  status.frame = S().currentFrame;
  status.frameCount = S().playableFrames;
  status.frameInterval = movieHeader.frameInterval;
  status.zoom = playerOptions.zoom;
  status.volume = playerOptions.volume;
  status.pointA = playerOptions.pointA;
  status.pointB = playerOptions.pointB;
  status.abRepeat = playerOptions.abRepeat == 1;
  if (S().endsEarly || S().tableEndsEarly) status.headerFrameCount = movieHeader.frameCount;
  status.sizeTableShort = S().tableEndsEarly;
  ReportPlaybackStatus(status);
}

void ComputeCentring() {
  uint16_t zoom = playerOptions.zoom;
  S().leftOffset = static_cast<uint16_t>(static_cast<uint16_t>(S().screenWidth - S().shownWidth * zoom) >> 1);
  S().topOffset = static_cast<uint16_t>(static_cast<uint16_t>(S().screenHeight - movieHeader.height * zoom) >> 1);
}

void ZoomIn() {
  uint16_t& zoom = playerOptions.zoom;
  if ((zoom == 1 || zoom == 2) && PictureFits(zoom + 1u)) {
    ++zoom;
    ClearScreen();
  }
  ComputeCentring();
}

void ZoomOut() {
  uint16_t& zoom = playerOptions.zoom;
  if (zoom == 2 || zoom == 3) {
    --zoom;
    ClearScreen();
  }
  ComputeCentring();
}

void ShowPosterFrame(int32_t frame) {
  S().currentFrame = frame;
  if (frame < 0 || frame >= S().playableFrames) return;
  if (S().vpk) {
    RebuildPicture(frame);
    S().posterSource = DecodeBuffer(frame);
    S().posterBytes = kVpkPictureBytes;
  } else {
    ReadAt(FrameOffset(frame), S().readBuffer, movieHeader.videoBytes);
    S().posterSource = S().readBuffer;
    S().posterBytes = static_cast<int32_t>(movieHeader.videoBytes);
  }
}

uint16_t CheckPlayableFilm() {
  uint32_t pictureBytes = uint32_t{movieHeader.width} * movieHeader.height * 2u;
  if (movieHeader.fileKind == kVpk &&
      (movieHeader.width != film::kVpkPictureWidth || movieHeader.height != film::kVpkPictureHeight ||
       movieHeader.videoBytes < uint32_t(kVpkPictureBytes) ||
       (movieHeader.frameSizeTable == nullptr && movieHeader.frameSizeCount != 0))) {
    ConsolePrintf("%s", kNotVpkMessage.c_str());
    return 255;
  }
  // The picture must fit the chosen screen at zoom 1, widened when aspect
  // correction is on; a larger start zoom is lowered until it fits.
  uint32_t shownWidth = movieHeader.width + (playerOptions.aspectOff == 0 ? movieHeader.width / 4u : 0u);
  if (movieHeader.videoBytes > kLargestReadBytes || pictureBytes > kLargestReadBytes || shownWidth > kScreenWidth ||
      movieHeader.height > ScreenHeight()) {
    ConsolePrintf("%s", kUnsupportedMessage.c_str());
    return 255;
  }
  // A frame's sound must fit rawAudioBuffer and, decoded, pcmStagingBuffer.
  if (film::CheckSound(movieHeader.audioFormat, movieHeader.audioBytes) != film::Reason::kNone) {
    ConsolePrintf("%s", kUnsupportedMessage.c_str());
    return 255;
  }
  return 0;
}

uint16_t PlayMovie(const char* movieName, KeyMap& keys) {
  S() = PlaybackState{};
  PlaySetUp(keys);
  PrintHeaderReport();
  if (CheckPlayableFilm() != 0) return ReleaseAndReturn(255);

  uint32_t pictureBytes = uint32_t{movieHeader.width} * movieHeader.height * 2u;
  S().bufferBytes = std::max(movieHeader.videoBytes, pictureBytes);
  if (S().vpk) S().bufferBytes = std::max({S().bufferBytes, uint32_t(kVpkPictureBytes), LargestVpkCodeBytes()});
  if (!AllocateBuffers()) {
    ConsolePrintf("%s", kNoMemoryMessage);
    return ReleaseAndReturn(255);
  }
  frameSound.fifoSource = soundBuffers.pcmStagingBuffer;

  if (movieHeader.fileKind == kSvd || movieHeader.fileKind == kSvx) {
    display.linesPerBand = movieHeader.height == film::kWholePictureHeight ? 24 : film::kBandLines;
  }
  if (display.portMap.kind != BuiltInAccel) display.linesPerBand = static_cast<int16_t>(display.linesPerBand / 2);

  display.lineStride = static_cast<int16_t>(movieHeader.width * 2);
  if (playerOptions.aspectOff != 0) {
    display.zoom1Writer = WriteLine1x;
    display.zoom2Writer = WriteLine2x;
    display.zoom3Writer = WriteLine3x;
  } else {
    display.zoom1Writer = WriteLine1xAspect;
    display.zoom2Writer = WriteLine2xAspect;
    display.zoom3Writer = WriteLine3xAspect;
    S().shownWidth = static_cast<uint16_t>(movieHeader.width + movieHeader.width / 4);
  }
  FitStartingZoom();
  ComputeCentring();

  uint32_t audio = movieHeader.audioBytes;
  frameSound.bytesPerInterrupt = movieHeader.audioFormat == kAdpcm ? static_cast<uint32_t>(DecodedAdpcmLength(audio)) : audio;

  S().file = film::OpenRegularFile(HostFileOf(movieName));
  if (S().file == nullptr) {
    ConsolePrintf(kFileMissingMessage, movieName);
    return ReleaseAndReturn(255);
  }
  if (S().vpk && !PrepareVpkSeeking()) {
    ConsolePrintf("%s", kNoMemoryMessage);
    return ReleaseAndReturn(255);
  }
  ReadAt(movieHeader.posterOffset, S().readBuffer, movieHeader.videoBytes);

  ResetKeyboard();
  S().currentFrame = 0;
  if (playerOptions.skipPoster == 0 && !PosterPhase()) return ReleaseAndReturn(255);
  return ReleaseAndReturn(PlayPhase());
}

void ReleasePlaybackMemory() {
  if (movieHeader.fileKind == kVpk) ReleaseFrameSizeTable();
  std::free(S().decodeBuffer[1]);
  std::free(S().decodeBuffer[0]);
  std::free(S().readBuffer);
  std::free(S().screenPicture);
  std::free(S().frameOffsets);
  std::free(S().checkpoints);
  if (S().file != nullptr) std::fclose(S().file);
  S() = PlaybackState{};
}

}  // namespace kinema
