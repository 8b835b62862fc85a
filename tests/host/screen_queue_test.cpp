// The screens a host shows as their sound is heard, against a sound clock the
// test sets: a screen waits until the speaker has played every byte that was
// handed or in the FIFO when it was drawn, the newest due one is shown, and
// without sound the newest is shown at once.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dos/player/playback_status.h"
#include "host/screen_queue.h"

namespace kinema::host {
namespace {

machine::ScreenImage Screen(uint8_t shade) {
  return machine::ScreenImage{4, 2, std::vector<uint8_t>(4 * 2 * 3, shade)};
}

// The player draws `frame` with `level` bytes in the FIFO and reports it; the
// host presents its screen (the shade the frame number) once the FIFO handler
// has sent that frame's 400 bytes of sound.
void Present(ScreenQueue& queue, int32_t frame, uint64_t level,
             PlaybackStatus::Phase phase = PlaybackStatus::Phase::Playing) {
  PlaybackStatus status;
  status.phase = phase;
  status.frame = frame;
  queue.SeeStatus(status, level);
  machine::ScreenImage image = Screen(static_cast<uint8_t>(frame));
  queue.Present(image, level + 400);
}

// The frame the queue shows now with `unplayed` bytes yet to be heard, -1 when the shown one stays.
int32_t DueFrame(ScreenQueue& queue, std::optional<uint64_t> unplayed) {
  const ScreenQueue::Screen* due = queue.Due(unplayed);
  if (due == nullptr) return -1;
  EXPECT_EQ(due->image.rgb[0], static_cast<uint8_t>(due->frame));  // the picture drawn with that frame
  return due->frame;
}

TEST(ScreenQueue, AScreenWaitsUntilTheSpeakerHasPlayedWhatWasAheadOfItsSound) {
  ScreenQueue queue;
  queue.SoundHanded(1000);
  Present(queue, 7, 500);  // its sound begins after 1,500 bytes
  struct Step {
    size_t handed;      // more bytes that left the FIFO for the device
    uint64_t unplayed;  // of all handed, still to be heard
    int32_t shown;
  };
  const Step steps[] = {
      {0, 1000, -1},   // the speaker is at the start
      {0, 1, -1},      // all but the last byte of the first thousand
      {1000, 600, -1}, // at 1,400
      {0, 501, -1},    // one byte short of the place
      {0, 500, 7},     // there
      {0, 0, -1},      // shown once
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.unplayed);
    queue.SoundHanded(step.handed);
    EXPECT_EQ(DueFrame(queue, step.unplayed), step.shown);
  }
  EXPECT_EQ(queue.shown().frame, 7);
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(ScreenQueue, TheNewestDueScreenIsShownAndTheLaterOnesWait) {
  ScreenQueue queue;
  // A frame's sound of 400 bytes a frame, each drawn with 1,600 in the FIFO.
  for (int32_t frame = 0; frame < 5; ++frame) {
    Present(queue, frame, 1600);
    queue.SoundHanded(400);
  }
  // Handed 2,000; frame f's sound begins at 400 f + 1,600.
  EXPECT_EQ(queue.BytesToNext(2000), 1600u);
  EXPECT_EQ(DueFrame(queue, 2400), -1);        // more unplayed than handed: the speaker at 0
  EXPECT_EQ(DueFrame(queue, 2000 - 1599), -1);  // at 1,599
  EXPECT_EQ(DueFrame(queue, 0), 1);             // at 2,000: frames 0 and 1 are due, 1 is shown
  EXPECT_EQ(queue.waiting(), 3u);
  EXPECT_EQ(queue.BytesToNext(0), 400u);
  // The sound stops (a pause, a device that ran dry): the newest at once.
  EXPECT_EQ(DueFrame(queue, std::nullopt), 4);
  EXPECT_EQ(queue.BytesToNext(0), std::nullopt);
  // Without sound each screen is shown as it comes.
  Present(queue, 5, 1600);
  EXPECT_EQ(DueFrame(queue, std::nullopt), 5);
  // An emptied FIFO (a repeat's flush): the sound of the waiting screens will
  // never be heard, so they do not wait for it.
  Present(queue, 6, 1600);
  Present(queue, 7, 1600);
  Present(queue, 8, 0);
  EXPECT_EQ(DueFrame(queue, 400), 7);
  EXPECT_EQ(queue.waiting(), 1u);
  // A pause (or the poster): the player draws with nothing to be heard, and
  // the title tells the frame it drew.
  Present(queue, 9, 1600, PlaybackStatus::Phase::Paused);
  EXPECT_EQ(DueFrame(queue, 400), 9);
  PlaybackStatus status;
  status.phase = PlaybackStatus::Phase::Paused;
  status.frame = 10;
  EXPECT_EQ(queue.ShownStatus(status).frame, 10);
  status.phase = PlaybackStatus::Phase::Playing;
  EXPECT_EQ(queue.ShownStatus(status).frame, 9);
}

TEST(ScreenQueue, AtMostItsBoundWaitsAndTheOldestIsPushedOut) {
  ScreenQueue queue;
  queue.SoundHanded(100);
  const int32_t extra = 3;
  for (int32_t frame = 0; frame < static_cast<int32_t>(ScreenQueue::kMaxScreens) + extra; ++frame) {
    Present(queue, frame, 16000);
  }
  EXPECT_EQ(queue.waiting(), ScreenQueue::kMaxScreens);
  // The speaker has not moved, yet the last pushed out is on the window.
  EXPECT_EQ(DueFrame(queue, 100), extra - 1);
  queue.ShowNewest();
  EXPECT_EQ(DueFrame(queue, 100), static_cast<int32_t>(ScreenQueue::kMaxScreens) + extra - 1);
  EXPECT_EQ(queue.BytesToNext(100), std::nullopt);
  // The memory of the screens shown is used again for the next ones.
  machine::ScreenImage image;
  queue.Present(image, 0);  // a screen without a status: the place as it is presented
  EXPECT_FALSE(image.rgb.empty());
}

}  // namespace
}  // namespace kinema::host
