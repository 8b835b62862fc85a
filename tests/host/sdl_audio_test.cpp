// The sound device, on SDL's disk driver: the FIFO's bytes as the board plays
// them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>

#include "film/wav_file.h"
#include "host/sdl_audio.h"
#include "support/films.h"
#include "support/run.h"
#include "support/wav_files.h"

namespace kinema::host {
namespace {

using testing::Bytes;
using testing::ExpectSameSoundAfterSilence;

// The FIFO's bytes as SDL's disk driver writes them: 16-bit native stereo at
// the board's rate, attenuated, every byte in order (even a sample split
// between two calls), nothing before them, silence after.
TEST(SoundDevice, PlaysTheFifoBytesAttenuatedAtTheBoardsRate) {
  testing::TempDir dir;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir / "played.raw").c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  Bytes fifo;
  for (int i = 0; i < 44100; ++i) {
    int16_t v = static_cast<int16_t>(std::lround(12000 * std::sin(i * 0.05)));
    for (int channel = 0; channel < 2; ++channel) {
      fifo.push_back(static_cast<uint8_t>(v >> 8));
      fifo.push_back(static_cast<uint8_t>(v & 0xFF));
    }
  }
  {
    SoundDevice device(0.06, 10.0);
    size_t split = 4001;  // odd: a sample's bytes come in two calls
    device.Play(fifo.data(), split, 44'100'000, 3);
    device.Play(fifo.data() + split, fifo.size() - split, 44'100'000, 3);
    EXPECT_EQ(device.frequency(), 44100);
    device.Drain();
  }
  SDL_Quit();
  for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) unsetenv(name);
  std::vector<int16_t> expected;
  for (size_t i = 0; i + 1 < fifo.size(); i += 2) expected.push_back(film::AttenuatedSample(fifo[i], fifo[i + 1], 3));
  ExpectSameSoundAfterSilence(expected, testing::ReadFile(dir / "played.raw"));
}

}  // namespace
}  // namespace kinema::host
