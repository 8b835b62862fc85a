// The play-phase and poster-phase key dispatches, on the emulated machine:
// the frame counter after each seek, the sound board's ports for the pause and
// the volume, the zoom bounds.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "dos/options/options.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "dos/movie/movie_header.h"
#include "dos/player/controls.h"
#include "dos/player/playback_state.h"
#include "dos/sound/audio_frames.h"
#include "support/port_script.h"
#include "support/test_host.h"

namespace kinema {
namespace {

using testing::TraceLines;

// Options, header, playback state and decoder are globals that outlive a test, so the fixture sets
// the ones these tests depend on anew each time. The machine and its attachment are members, so
// both are in place before SetUp runs.
class PlayControls : public ::testing::Test {
 protected:
  void SetUp() override {
    playerOptions = PlayerOptions{};
    playerOptions.zoom = 1;
    playerOptions.abRepeat = -1;
    movieHeader = MovieHeader{};
    movieHeader.frameCount = 100;
    playback = PlaybackState{};
    playback.keys = &keys;
    playback.playableFrames = 100;
    playback.gridCells[kCentreCell] = 1;
    // A cell is 1 when on and -1 when off, so a toggle is a change of sign. The tests start with
    // the centre cell alone switched on.
    for (int cell = 0; cell < kGridCells; ++cell) playback.gridCells[cell] = cell == kCentreCell ? 1 : -1;
    ComputeCentring();
    // The trace is connected last, which keeps the setup out of it and lets a test compare it with
    // the empty string.
    pc.trace().ToString(&trace);
  }
  // playback.keys points into this fixture; clearing the state keeps the global from holding that
  // pointer after the fixture is gone.
  void TearDown() override { playback = PlaybackState{}; }

  machine::Machine pc{machine::MachineConfig{}, testing::PlainHost()};
  machine::ScopedMachine attach{pc};
  std::string trace;
  KeyMap keys;
};

// A seek stores the frame before its target, since the loop adds one before showing. Rewinding 5
// from frame 10 stores 5 and shows 6; forward 1 stores 11 and shows 12. A result below zero is
// held at -1, so frame 0 comes next and the ADPCM decoder starts over. Rewinding from 5 stores 0
// and shows 1, which leaves the decoder as it was.
TEST_F(PlayControls, SeeksSetTheFrameBeforeTheNextOneShown) {
  struct Case {
    const char* what;
    uint16_t key;
    int8_t rewindStep, forwardStep;
    int32_t shown;
    int32_t nextShown;
    bool soundRestarts;
  } cases[] = {
      {"rewind past the start", 0x3B, 5, 1, 3, 0, true},
      {"rewind to frame 1", 0x3B, 5, 1, 5, 1, false},
      {"rewind by five", 0x3B, 5, 1, 10, 6, false},
      {"forward by one skips one", 0x43, 5, 1, 10, 12, false},
      {"forward past the end", 0x43, 5, 1, 98, 100, false},
      {"negative rewind step moves forward", 0x3B, -2, 1, 10, 13, false},
      {"negative forward step stops at frame 0", 0x43, 5, -4, 2, 0, true},
      {"negative forward step", 0x43, 5, -4, 10, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    playerOptions.rewindStep = c.rewindStep;
    playerOptions.forwardStep = c.forwardStep;
    playback.currentFrame = c.shown;
    // Values other than zero make a decoder reset visible, and they are set again for each case
    // because an earlier one may have cleared them.
    frameSound.adpcmDecoder.sample = 100;
    frameSound.adpcmDecoder.stepIndex = 7;
    EXPECT_EQ(HandlePlayKey(c.key), KeyOutcome::GoOn);
    EXPECT_EQ(playback.currentFrame + 1, c.nextShown);
    EXPECT_EQ(frameSound.adpcmDecoder.sample == 0 && frameSound.adpcmDecoder.stepIndex == 0, c.soundRestarts);
  }
}

// The low four bits written are an attenuation, 15 minus the volume, under a fixed A in the high
// four: volume 6 gives 15 - 6 = 9, so A9. At either bound the volume stays put but the port is
// still written.
TEST_F(PlayControls, VolumeKeysWriteTheAttenuationAtBothBounds) {
  struct Case {
    int16_t volume;
    uint16_t key;
    int16_t after;
    const char* write;
  } cases[] = {
      {15, 0x36, 15, "out A466 A0\n"},
      {14, 0x36, 15, "out A466 A0\n"},
      {0, 0x37, 0, "out A466 AF\n"},
      {7, 0x37, 6, "out A466 A9\n"},
  };
  for (const Case& c : cases) {
    trace.clear();
    playerOptions.volume = c.volume;
    EXPECT_EQ(HandlePlayKey(c.key), KeyOutcome::GoOn);
    EXPECT_EQ(playerOptions.volume, c.after);
    EXPECT_EQ(trace, c.write);
  }
}

TEST_F(PlayControls, PauseStopsTheFifoUntilAKeyThatIsNotActedOn) {
  pc.keyboard().ScheduleKey(500'000'000, 0x00);  // ESC ends the pause, and only the pause
  EXPECT_EQ(HandlePlayKey(0x34), KeyOutcome::GoOn);
  std::vector<std::string> lines = TraceLines(trace);
  std::vector<std::string> ports;
  for (const std::string& line : lines) {
    // What remains is the control port's traffic and the blocking key read, whose position between
    // the two port pairs shows that the pause lasts until the key.
    if (line.find("A468") != std::string::npos || line.rfind("int18 00", 0) == 0) ports.push_back(line);
  }
  ASSERT_EQ(ports.size(), 5u) << trace;
  unsigned before = 0, resumed = 0, written = 0;
  ASSERT_EQ(std::sscanf(ports[0].c_str(), "in A468 %x", &before), 1);
  ASSERT_EQ(std::sscanf(ports[1].c_str(), "out A468 %x", &written), 1);
  // The pause clears bit 7 of the value just read and the resume sets it again; the other bits
  // have to come through unchanged.
  EXPECT_EQ(written, before & 0x7F);
  EXPECT_EQ(ports[2].rfind("int18 00 00", 0), 0u) << "the ESC that ends the pause";
  ASSERT_EQ(std::sscanf(ports[3].c_str(), "in A468 %x", &resumed), 1);
  ASSERT_EQ(std::sscanf(ports[4].c_str(), "out A468 %x", &written), 1);
  EXPECT_EQ(written, resumed | 0x80);
  EXPECT_GE(pc.now(), 500'000'000u);
}

TEST_F(PlayControls, QuitKeysOfBothPhases) {
  playback.currentFrame = 4;
  EXPECT_EQ(HandlePlayKey(0x00), KeyOutcome::Quit);
  EXPECT_EQ(HandlePlayKey(0x1C), KeyOutcome::Quit);
  EXPECT_EQ(HandlePlayKey(0x34 + 1), KeyOutcome::GoOn);
  EXPECT_EQ(HandlePosterKey(0x00), KeyOutcome::Quit);
  // The same key quits during play but starts the film from the poster, so the two dispatches
  // cannot share one table of outcomes.
  EXPECT_EQ(HandlePosterKey(0x1C), KeyOutcome::StartPlaying);
  EXPECT_EQ(HandlePosterKey(0x34), KeyOutcome::StartPlaying);
  EXPECT_EQ(HandlePosterKey(0x47), KeyOutcome::GoOn);
  EXPECT_EQ(playback.gridCells[kCentreCell], -1);
  EXPECT_EQ(trace, "");
}

// One key may carry two actions: each press flips cell 1 and also seeks by the default forward
// step, 10 to 11.
TEST_F(PlayControls, DefaultForwardKeyTogglesTheTopMiddleCellAndSkips) {
  playback.currentFrame = 10;
  EXPECT_EQ(HandlePlayKey(0x43), KeyOutcome::GoOn);
  EXPECT_EQ(playback.gridCells[1], 1);
  EXPECT_EQ(playback.currentFrame, 11);
  EXPECT_EQ(HandlePlayKey(0x43), KeyOutcome::GoOn);
  EXPECT_EQ(playback.gridCells[1], -1);
}

TEST_F(PlayControls, PointsAndTheAbToggleTakeTheFrameJustShown) {
  playback.currentFrame = 0;
  HandlePlayKey(0x4E);
  playback.currentFrame = 7;
  HandlePlayKey(0x4F);
  HandlePlayKey(0x50);
  EXPECT_EQ(playerOptions.pointA, 0);
  EXPECT_EQ(playerOptions.pointB, 7);
  EXPECT_EQ(playerOptions.abRepeat, 1);
  HandlePlayKey(0x50);
  EXPECT_EQ(playerOptions.abRepeat, -1);
}

// The offsets centre a 128 x 120 picture on 640 x 400. At zoom 3 that is (640 - 384) / 2 = 128 and
// (400 - 360) / 2 = 20; at zoom 1 it is 256 and 140.
TEST_F(PlayControls, ZoomStepsStopAtTheBoundsAndWhereThePictureWouldNotFit) {
  playerOptions.zoom = 3;
  ComputeCentring();
  EXPECT_EQ(HandlePlayKey(0x3A), KeyOutcome::GoOn);
  EXPECT_EQ(playerOptions.zoom, 3);
  EXPECT_EQ(playback.leftOffset, 128);
  EXPECT_EQ(playback.topOffset, 20);
  playerOptions.zoom = 1;
  HandlePosterKey(0x3D);
  EXPECT_EQ(playerOptions.zoom, 1);
  // Zoom was set by hand without a call to ComputeCentring, so these values show that the key
  // works out the offsets again even when the bound stops the step.
  EXPECT_EQ(playback.leftOffset, 256);
  EXPECT_EQ(playback.topOffset, 140);
  movieHeader.height = 140;  // 420 lines at zoom 3: more than the screen's 400
  playerOptions.zoom = 2;
  HandlePlayKey(0x3A);
  EXPECT_EQ(playerOptions.zoom, 2);
  EXPECT_EQ(trace, "") << "no step, no clear";
}

}  // namespace
}  // namespace kinema
