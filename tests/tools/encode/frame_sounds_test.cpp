// Each frame's sound made on threads beside the pictures: the ADPCM codes on
// any count of threads are those coded frame after frame on one, the state
// carried; frames past the sound are silence; no frame beyond the film's
// count is handed on; an error in the samples stops the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "encode/adpcm_encoder.h"
#include "encode/frame_sounds.h"
#include "film/adpcm.h"

namespace kinema::tools {
namespace {

// 15600 / 15 = 1040. The count is even and two 4-bit codes share a byte, so a frame fills 520
// whole bytes and no byte spans two frames.
constexpr size_t kPerFrame = 1040;  // ADPCM samples a frame at 15 frames a second

struct Signal {
  const char* name;
  std::vector<int16_t> samples;
};

// The seed is fixed, so each call gives the same samples. The order matters too: a test below
// takes the tone as element 1.
std::vector<Signal> Signals() {
  std::mt19937 random(7);
  std::vector<Signal> signals;
  const size_t length = kPerFrame * 150 + 333;  // not whole frames, several runs
  std::vector<int16_t> tone(length), noise(length), mixed(length), edges(length);
  for (size_t k = 0; k < length; ++k) {
    tone[k] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(k) / 15600));
    // The cast to int comes before the subtraction, which would wrap around in the generator's
    // unsigned type. The result covers -32768 to 32767.
    noise[k] = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
    // Bursts of full-scale noise between silences and a slow tone: states
    // that the guess from silence misses.
    const bool burst = (k / 5000) % 3 == 1;
    // Stretches of 5000 samples take turns: silence from 0, noise from 5000, the quiet tone from
    // 10000, then silence again. As 5000 is no multiple of 1040, the first change falls inside a
    // frame, at sample 840 of frame 4.
    mixed[k] = burst ? noise[k] : static_cast<int16_t>((k / 5000) % 3 == 0 ? 0 : tone[k] / 7);
    edges[k] = static_cast<int16_t>((k / 37) % 2 ? 32767 : -32768);  // beyond the decoder's 11 bits
  }
  signals.push_back({"silence", std::vector<int16_t>(length, 0)});
  signals.push_back({"tone", tone});
  signals.push_back({"noise", noise});
  signals.push_back({"mixed", mixed});
  signals.push_back({"edges", edges});
  return signals;
}

struct Made {
  std::vector<std::vector<uint8_t>> frames;
  uint64_t clipped = 0;
  Status status;
};

// Takes one FrameSounds through its whole life: Start with a source and a sink, Allow in steps,
// Finish, and only then the clipped count. The sink appends, so `frames` holds the order in which
// frames were handed on.
Made MakeSounds(const std::vector<int16_t>& samples, uint64_t frames, unsigned threads, bool adpcm,
                size_t perFrame = kPerFrame) {
  Made made;
  FrameSounds sounds(perFrame, adpcm, threads);
  sounds.Start([] { return Status{}; },
               [&samples](uint64_t first, size_t count, std::vector<int16_t>& out) {
                 // A request that runs past the end gets fewer samples than `count`, or none. From
                 // 156000, for example, 1040 asked for gives 333.
                 out.clear();
                 for (uint64_t k = first; k < first + count && k < samples.size(); ++k) out.push_back(samples[k]);
                 return Status{};
               },
               [&made](const std::vector<uint8_t>& bytes) {
                 made.frames.push_back(bytes);
                 return Status{};
               });
  // The steps are 1, 8, 15 and so on, and may stop short of the last frame: with 153 frames the
  // last is 148, which leaves the rest to Finish. With 0 frames Allow is not called at all.
  for (uint64_t f = 1; f <= frames; f += 7) sounds.Allow(f);  // as pictures come in
  made.status = sounds.Finish(frames);
  made.clipped = sounds.clipped();
  return made;
}

TEST(FrameSounds, AdpcmOnAnyCountOfThreadsIsCodedFrameAfterFrame) {
  for (const Signal& signal : Signals()) {
    // 156333 / 1040 + 3 = 153 frames: 150 full ones, one with 333 samples and then silence, and
    // two of silence alone.
    const uint64_t frames = signal.samples.size() / kPerFrame + 3;  // past the sound: silence
    std::vector<std::vector<uint8_t>> expected;
    film::AdpcmDecoder state;
    uint64_t clipped = 0;
    for (uint64_t f = 0; f < frames; ++f) {
      std::vector<int16_t> slice(kPerFrame, 0);
      for (size_t k = 0; k < kPerFrame && f * kPerFrame + k < signal.samples.size(); ++k) {
        slice[k] = signal.samples[f * kPerFrame + k];
        // The bounds are 16368 and -16384, and a sample exactly on either is not counted.
        clipped += slice[k] > (1023 << 4) || slice[k] < (-1024 << 4) ? 1 : 0;
      }
      expected.push_back(EncodeAdpcm(slice.data(), slice.size(), state));
    }
    for (unsigned threads : {1u, 2u, 5u}) {
      const Made made = MakeSounds(signal.samples, frames, threads, true);
      ASSERT_TRUE(made.status.ok()) << made.status.error().message();
      EXPECT_TRUE(made.frames == expected) << signal.name << " on " << threads << " threads";
      EXPECT_EQ(made.clipped, clipped) << signal.name << " on " << threads << " threads";
    }
  }
}

TEST(FrameSounds, NoFrameBeyondTheFilmIsHandedOn) {
  const std::vector<int16_t> tone = Signals()[1].samples;
  // All these counts lie within the tone's 150 full frames, so it is the count given to Finish
  // that ends the output, not the end of the sound.
  for (uint64_t frames : {0u, 1u, 31u, 33u, 100u}) {
    const Made made = MakeSounds(tone, frames, 4, true);
    ASSERT_TRUE(made.status.ok());
    EXPECT_EQ(made.frames.size(), frames);
    if (frames == 100) {
      EXPECT_TRUE(made.frames == MakeSounds(tone, frames, 1, true).frames);
    }
  }
}

TEST(FrameSounds, LinearPcmIsBigEndianAndSilentPastTheSound) {
  const std::vector<int16_t> samples = {0x0102, -2, 0x7FFF};
  // Two samples a frame: the third sample opens the second frame and a zero fills it up. -2 is
  // 0xFFFE, so its high byte FF comes first.
  const Made made = MakeSounds(samples, 2, 4, false, 2);
  ASSERT_TRUE(made.status.ok());
  ASSERT_EQ(made.frames.size(), 2u);
  EXPECT_EQ(made.frames[0], (std::vector<uint8_t>{0x01, 0x02, 0xFF, 0xFE}));
  EXPECT_EQ(made.frames[1], (std::vector<uint8_t>{0x7F, 0xFF, 0x00, 0x00}));
}

TEST(FrameSounds, AnErrorInTheSamplesStopsTheSound) {
  for (unsigned threads : {1u, 4u}) {
    FrameSounds sounds(kPerFrame, true, threads);
    sounds.Start([] { return Status{}; },
                 [](uint64_t first, size_t count, std::vector<int16_t>& out) -> Status {
                   // Requests that start before sample 41600, the first of frame 40, still
                   // succeed.
                   if (first >= 40 * kPerFrame) return Error::Input("the scratch file went");
                   out.assign(count, 100);
                   return {};
                 },
                 [](const std::vector<uint8_t>&) { return Status{}; });
    sounds.Allow(200);
    const Status finished = sounds.Finish(200);
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().message(), "the scratch file went");
    EXPECT_FALSE(sounds.Failed().ok());
  }
}

TEST(FrameSounds, APrepareThatFailsIsTheError) {
  FrameSounds sounds(kPerFrame, true, 3);
  // The source and the sink both report success here, so the error can only come from the prepare
  // step.
  sounds.Start([] { return Status(Error::Input("cannot decode its sound")); },
               [](uint64_t, size_t, std::vector<int16_t>&) { return Status{}; },
               [](const std::vector<uint8_t>&) { return Status{}; });
  EXPECT_FALSE(sounds.Prepared().ok());
  EXPECT_FALSE(sounds.Finish(5).ok());
}

}  // namespace
}  // namespace kinema::tools
