// What the host makes of the player's status: the title's text, which status
// changes are a person's (they bring the overlay), and the overlay's timer.
#include <gtest/gtest.h>

#include "host/playback_view.h"

namespace kinema::host {
namespace {

using Phase = PlaybackStatus::Phase;

// At 60 ticks a second, 900 frames of interval 4 last 3,600 ticks, or one minute. Zoom, volume and
// the A-B fields keep the defaults of PlaybackStatus, so the tests below rest on those too.
PlaybackStatus Playing(int32_t frame) {
  PlaybackStatus s;
  s.phase = Phase::Playing;
  s.frame = frame;
  s.frameCount = 900;
  s.frameInterval = 4;
  return s;
}

TEST(PlaybackView, TheTitleTextTellsFrameTimeStateZoomAndVolume) {
  PlaybackStatus s = Playing(450);
  // Frame 450 at interval 4 is 1,800 ticks, so 30 seconds. The zoom of 1 and volume of 15 are the
  // defaults, and A-B is left out while it is off.
  EXPECT_EQ(StatusText(s), "450/900 - 00:30/01:00 - playing - zoom 1x - volume 15");
  s.phase = Phase::Paused;
  s.zoom = 3;
  s.volume = 0;
  s.abRepeat = true;
  EXPECT_EQ(StatusText(s), "450/900 - 00:30/01:00 - paused - zoom 3x - volume 0 - A-B on");
  EXPECT_EQ(FilmTime(0, 0), "00:00");
  EXPECT_EQ(FilmTime(60 * 60 * 61, 0), "61:00");  // interval 0 counts as 1
  // 32766 frames of 60 ticks are 32,766 seconds: 546 minutes and 6 seconds. Minutes run past 59
  // and are not turned into hours.
  EXPECT_EQ(FilmTime(32766, 60), "546:06");
  // A negative frame gives zero time, not a negative one.
  EXPECT_EQ(FilmTime(-1, 4), "00:00");
}

TEST(PlaybackView, APersonsChangesAreToldFromPlayAndLoops) {
  PlaybackStatus ab = Playing(200);
  ab.abRepeat = true;
  ab.pointA = 100;
  ab.pointB = 200;
  // Going from 200 to 100 is exactly the jump from point B to point A, which play makes by itself
  // while the repeat is on.
  PlaybackStatus abBack = ab;
  abBack.frame = 100;
  PlaybackStatus last = Playing(899), again = Playing(0), poster = Playing(0);
  poster.phase = Phase::Poster;
  // Takes the status by value, so each row edits its own copy. Most rows also go from frame 10 to
  // 11, an ordinary step, so that only the edited field can make the change a person's.
  auto with = [](PlaybackStatus s, auto change) {
    change(s);
    return s;
  };
  struct Case {
    const char* what;
    PlaybackStatus before, after;
    bool change;
  } cases[] = {
      {"the next frame", Playing(10), Playing(11), false},
      {"the same frame", Playing(10), Playing(10), false},
      {"the poster starts playing", poster, Playing(0), false},
      {"the A-B loop goes back to A", ab, abBack, false},
      {"a repeated film starts again", last, again, false},
      {"forward 1 frame (one skipped)", Playing(10), Playing(12), true},
      {"back 5 frames", Playing(10), Playing(6), true},
      {"pause", Playing(10), with(Playing(10), [](PlaybackStatus& s) { s.phase = Phase::Paused; }), true},
      {"pause ends", with(Playing(10), [](PlaybackStatus& s) { s.phase = Phase::Paused; }), Playing(11), true},
      {"zoom", Playing(10), with(Playing(11), [](PlaybackStatus& s) { s.zoom = 2; }), true},
      {"volume", Playing(10), with(Playing(11), [](PlaybackStatus& s) { s.volume = 14; }), true},
      {"point A", Playing(10), with(Playing(11), [](PlaybackStatus& s) { s.pointA = 10; }), true},
      {"point B", Playing(10), with(Playing(11), [](PlaybackStatus& s) { s.pointB = 10; }), true},
      {"A-B repeat on", Playing(10), with(Playing(11), [](PlaybackStatus& s) { s.abRepeat = true; }), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPersonsChange(c.before, c.after), c.change) << c.what;
}

TEST(PlaybackView, TheOverlayShowsTwoSecondsAfterAPokeOrAsAltOKeepsIt) {
  constexpr int64_t kS = 1'000'000'000;
  OverlayTimer timer;
  // A timer never poked stays hidden even at time 0, which must not pass for a poke at 0.
  EXPECT_FALSE(timer.Visible(0));
  timer.Poke(10 * kS);
  EXPECT_TRUE(timer.Visible(10 * kS));
  EXPECT_TRUE(timer.Visible(12 * kS - 1));
  // The two seconds are half open: the last visible nanosecond is the one before 12 s.
  EXPECT_FALSE(timer.Visible(12 * kS));
  timer.Cycle();  // kept shown
  EXPECT_TRUE(timer.Visible(100 * kS));
  timer.Cycle();  // kept hidden
  timer.Poke(100 * kS);
  EXPECT_FALSE(timer.Visible(100 * kS));
  timer.Cycle();  // following the changes again
  EXPECT_EQ(timer.mode(), OverlayMode::Auto);
  // The poke at 100 s was kept while the overlay was hidden, so in Auto it still counts until 102
  // s.
  EXPECT_TRUE(timer.Visible(101 * kS));
  EXPECT_FALSE(OverlayTimer(OverlayMode::Hidden).Visible(0));
  EXPECT_TRUE(OverlayTimer(OverlayMode::Shown).Visible(0));
  // At the poster it says how to go on, in Auto all the time, never when kept hidden.
  EXPECT_TRUE(OverlayTimer().Visible(0, true));
  EXPECT_FALSE(OverlayTimer(OverlayMode::Hidden).Visible(0, true));
  PlaybackStatus poster;
  // No phase is set here: the hint comes from the phase a new PlaybackStatus starts in.
  EXPECT_EQ(NextStepHint(poster), "Return or Space plays, Esc quits");
  poster.phase = PlaybackStatus::Phase::Paused;
  EXPECT_EQ(NextStepHint(poster), "");
}

}  // namespace
}  // namespace kinema::host
