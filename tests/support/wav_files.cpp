/*
 * Writes and reads 16-bit sound through libsndfile, makes a test tone, and checks WAV files and
 * played sound with GoogleTest. ExpectWholeWav reads the header by byte offset instead of using
 * the library, so it tests the stored sizes themselves. The ASSERT macros leave only the function
 * they stand in, so a caller goes on after a failure unless it checks for one.
 */
#include "support/wav_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "support/films.h"

namespace kinema::testing {

void WriteWavFile(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path;
  // The library counts frames here, one sample per channel: 2000 stereo samples are 1000 frames.
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
  sf_close(file);
}

std::vector<int16_t> ReadWavFile(const std::string& path, int& rate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // `rate` keeps its old value on this path.
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  rate = info.samplerate;
  return samples;
}

std::vector<int16_t> TestSound(int rate, int channels, size_t pairs) {
  std::vector<int16_t> samples;
  for (size_t n = 0; n < pairs; ++n) {
    const double t = static_cast<double>(n) / rate;
    for (int c = 0; c < channels; ++c) {
      // The first channel carries 440 Hz and the second 550 Hz, so swapped channels show. Both add
      // 1230 Hz, and the peak stays within 7500.
      const double x = 5000 * std::sin(2 * M_PI * (440 + 110 * c) * t) + 2500 * std::sin(2 * M_PI * 1230 * t);
      samples.push_back(static_cast<int16_t>(std::lround(x)));
    }
  }
  return samples;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // Widening before the shift keeps a top byte from 0x80 up out of int's sign bit. The caller must
  // ensure that four bytes exist at `at`.
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint64_t Le64(const std::vector<uint8_t>& b, size_t at) { return uint64_t{Le32(b, at)} | uint64_t{Le32(b, at + 4)} << 32; }
std::string Tag(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

void ExpectWholeWav(const std::string& path) {
  SCOPED_TRACE(path);
  ASSERT_TRUE(std::filesystem::exists(path));
  Bytes wav = ReadFile(path);
  // Must precede the field reads, which reach up to byte 43. A file of 1044 bytes should hold 1036
  // at offset 4 and 1000 at offset 40.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(Tag(wav, 0), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Tag(wav, 8), "WAVE");
  EXPECT_EQ(Tag(wav, 36), "data");
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
}

void ExpectSameSoundAfterSilence(const std::vector<int16_t>& expected, const std::vector<uint8_t>& played) {
  std::vector<int16_t> samples(played.size() / 2);
  std::memcpy(samples.data(), played.data(), samples.size() * 2);
  auto sound = std::find_if(expected.begin(), expected.end(), [](int16_t v) { return v != 0; });
  auto heard = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
  ASSERT_NE(sound, expected.end());
  ASSERT_NE(heard, samples.end());
  // In interleaved stereo an even index is left. Sound starting at index 2 may be heard from index
  // 8, but not from 7.
  EXPECT_EQ((sound - expected.begin()) % 2, (heard - samples.begin()) % 2);  // left stays left
  size_t count = static_cast<size_t>(expected.end() - sound);
  // Keeps heard[i] in range below; anything beyond `count` must be silence.
  ASSERT_GE(static_cast<size_t>(samples.end() - heard), count);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(heard[i], sound[i]) << "sample " << i << " of the sound";
  EXPECT_TRUE(std::all_of(heard + static_cast<long>(count), samples.end(), [](int16_t v) { return v == 0; }));
}

}  // namespace kinema::testing
