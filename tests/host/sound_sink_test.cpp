// Where the board's sound goes, as KINEMA_AUDIO chooses: the sinks on their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/sound_sink.h"
#include "support/films.h"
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

// Film N of several writes its WAV with "-N" before the last component's
// extension; the first keeps the path as given.
TEST(SoundSink, EachFilmOfSeveralHasAWavOfItsOwn) {
  const struct {
    const char* path;
    size_t index;
    const char* film;
  } cases[] = {
      {"out.wav", 0, "out.wav"},         {"out.wav", 1, "out-2.wav"},     {"out.wav", 11, "out-12.wav"},
      {"mix", 1, "mix-2"},               {"a.b/mix", 2, "a.b/mix-3"},     {"dir/a.b.wav", 1, "dir/a.b-2.wav"},
      {"dir/.wav", 1, "dir/.wav-2"},     {"/tmp/x.WAV", 1, "/tmp/x-2.WAV"},
  };
  for (const auto& c : cases) EXPECT_EQ(FilmWavPath(c.path, c.index), c.film) << c.path << " " << c.index;

  testing::TempDir dir;
  auto sink = SinkOf(AudioOutput::Wav, dir / "out.wav");
  sink->StartFilm(0);
  sink->Play(kBytes, 8, kRateMilliHz, 0);
  sink->StartFilm(0);  // the first film again (Alt+Left from it): its WAV afresh
  sink->Play(kBytes, 4, kRateMilliHz, 0);
  sink->StartFilm(1);
  sink->Play(kBytes, 0, 16'537'500, 0);  // the board set to the ADPCM rate, nothing played
  ASSERT_TRUE(sink->Finish(true).ok());
  const std::vector<std::string> names = {"out-2.wav", "out.wav"};
  EXPECT_EQ(testing::Listing(dir.path()), names);
  const testing::Bytes first = testing::ReadFile(dir / "out.wav"), second = testing::ReadFile(dir / "out-2.wav");
  ASSERT_EQ(first.size(), 48u);
  ASSERT_EQ(second.size(), 44u);
  EXPECT_EQ(first[24] | first[25] << 8 | first[26] << 16, 44100);
  EXPECT_EQ(second[24] | second[25] << 8 | second[26] << 16, 16538);
}

}  // namespace
}  // namespace kinema::host
