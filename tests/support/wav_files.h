// WAV files that the tests write as sources and read back from exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinema::testing {

// 16-bit PCM, `channels` interleaved.
void WriteWavFile(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples);
// The samples of a WAV as 16-bit values, interleaved; `rate` receives its
// rate. Empty when it cannot be read.
std::vector<int16_t> ReadWavFile(const std::string& path, int& rate);

// Stereo (or mono) 16-bit sound: two tones that are not a multiple of a
// film's frame, at a level that ADPCM holds.
std::vector<int16_t> TestSound(int rate, int channels, size_t pairs);

// A WAV's fields by byte offset: little-endian numbers and four-letter tags.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at);
uint64_t Le64(const std::vector<uint8_t>& bytes, size_t at);
std::string Tag(const std::vector<uint8_t>& bytes, size_t at);

// Expects a plain WAV at `path` whose sizes are those of the file:
// RIFF = file - 8, data = file - 44.
void ExpectWholeWav(const std::string& path);

// Expects `played` (native 16-bit samples as SDL's disk driver writes them)
// to be `expected` sample for sample, once the silence before each has been
// left out, and then nothing but silence.
void ExpectSameSoundAfterSilence(const std::vector<int16_t>& expected, const std::vector<uint8_t>& played);

}  // namespace kinema::testing
