#include "film/wav_file.h"

#include <sndfile.h>

#include <array>
#include <cmath>
#include <vector>

namespace kinema::film {

int32_t AttenuationGainQ15(uint8_t attenuation) {
  static const auto table = [] {
    std::array<int32_t, 16> gains{};
    for (int a = 0; a < 16; ++a) gains[static_cast<size_t>(a)] = static_cast<int32_t>(std::lround(32768.0 * std::pow(2.0, -a / 2.0)));
    return gains;
  }();
  return table[attenuation & 0x0F];
}

int16_t AttenuatedSample(uint8_t high, uint8_t low, uint8_t attenuation) {
  int32_t sample = static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
  if ((attenuation & 0x0F) == 0) return static_cast<int16_t>(sample);
  return static_cast<int16_t>((sample * AttenuationGainQ15(attenuation)) / 32768);
}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(uint32_t rateMilliHz) {
  SF_INFO info{};
  info.samplerate = static_cast<int>((rateMilliHz + 500) / 1000);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
  failed_ = file_ == nullptr;
  return !failed_;
}

void WavWriter::Write(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  if (failed_) return;
  if (file_ == nullptr && !Open(rateMilliHz)) return;
  std::vector<int16_t> samples;
  samples.reserve(count / 2 + 1);
  size_t i = 0;
  if (pendingByte_ >= 0 && count > 0) {
    samples.push_back(AttenuatedSample(static_cast<uint8_t>(pendingByte_), bytes[0], attenuation));
    pendingByte_ = -1;
    i = 1;
  }
  for (; i + 1 < count; i += 2) samples.push_back(AttenuatedSample(bytes[i], bytes[i + 1], attenuation));
  if (i < count) pendingByte_ = bytes[i];
  sf_write_raw(file_, samples.data(), static_cast<sf_count_t>(samples.size() * sizeof(int16_t)));
}

bool WavWriter::Close(std::string* error) {
  if (file_ == nullptr && !failed_) Open(44'100'000);
  if (failed_) {
    if (error != nullptr) *error = path_ + ": cannot write WAV: " + sf_strerror(nullptr);
    return false;
  }
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
    failed_ = true;  // closed for good
  }
  return true;
}

}  // namespace kinema::film
