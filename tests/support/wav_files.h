// WAV files that the tests write as sources and read back from exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinema::testing {

// 16-bit PCM, `channels` interleaved.
void WriteWavFile(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples);
// The samples of a WAV as 16-bit values, interleaved; `rate` receives its
// rate. Empty when it cannot be read.
std::vector<int16_t> ReadWavFile(const std::string& path, int& rate);

}  // namespace kinema::testing
