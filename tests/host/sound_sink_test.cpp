// Where the board's sound goes, as KINEMA_AUDIO chooses: the sinks on their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/sound_sink.h"
#include "support/run.h"
#include "support/wav_files.h"

namespace kinema::host {
namespace {

// Sinks are made through MakeSoundSink from settings alone, given a few bytes, and judged by what
// Finish reports and what file is left. The rate is in thousandths of a hertz, so this one is
// 44,100 Hz.
constexpr uint32_t kRateMilliHz = 44'100'000;
// Two sample pairs, big-endian as they leave the FIFO.
const uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03, 0x04};

// The path matters only for the WAV output, so the other kinds can leave it empty.
std::unique_ptr<SoundSink> SinkOf(AudioOutput audio, const std::string& wavPath = "") {
  HostSettings settings;
  settings.audio = audio;
  settings.wavPath = wavPath;
  return MakeSoundSink(settings, 0.08);
}

TEST(SoundSink, NoneTakesTheSoundAndLeavesNothing) {
  auto sink = SinkOf(AudioOutput::None);
  sink->Play(kBytes, sizeof kBytes, kRateMilliHz, 0);
  // Only a sink that plays on a real device has one to hand out; callers must expect null.
  EXPECT_EQ(sink->device(), nullptr);
  EXPECT_TRUE(sink->Health().ok());
  EXPECT_TRUE(sink->Finish(true).ok());
}

TEST(SoundSink, AWavFileKeepsWhatComesAfterTheProgramWasToldToEnd) {
  testing::TempDir dir;
  const std::string path = dir / "sound.wav";
  auto sink = SinkOf(AudioOutput::Wav, path);
  EXPECT_EQ(sink->device(), nullptr);
  sink->Play(kBytes, 4, kRateMilliHz, 0);
  // The lead-out must not close the file: the second sample pair comes after it and has to be
  // kept.
  sink->LeadOut();
  sink->Play(kBytes + 4, 4, kRateMilliHz, 0);
  ASSERT_TRUE(sink->Finish(false).ok());
  int rate = 0;
  // The bytes 0x12 0x34 come back as the sample 0x1234, unchanged because the attenuation passed
  // to Play is 0.
  EXPECT_EQ(testing::ReadWavFile(path, rate), (std::vector<int16_t>{0x1234, 0x5678, 0x0102, 0x0304}));
  EXPECT_EQ(rate, 44100);
}

TEST(SoundSink, AWavFileThatCannotBeMadeIsAnOutputFailureNamingIt) {
  testing::TempDir dir;
  const std::string path = dir / "missing/sound.wav";
  auto sink = SinkOf(AudioOutput::Wav, path);
  // Making the sink and playing into it must both get through without a file, as the test reads
  // the failure from Finish.
  sink->Play(kBytes, sizeof kBytes, kRateMilliHz, 0);
  Status finished = sink->Finish(true);
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().kind(), ErrorKind::Output);
  EXPECT_NE(finished.error().message().find(path), std::string::npos) << finished.error().message();
}

}  // namespace
}  // namespace kinema::host
