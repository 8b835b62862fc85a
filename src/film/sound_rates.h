// The rates of a film's sound: the one its ADPCM codes were recorded at, and
// the ones the sound board plays each sound format (kinds.h) at.
#pragma once

#include <cstdint>

namespace kinema::film {

constexpr uint32_t kAdpcmRecordedHz = 15'600;  // an ADPCM film's codes, one sample each, mono
constexpr uint32_t kPcm33075Hz = 33'075;       // kPcm33075 sound, stereo pairs a second
constexpr uint32_t kPcm44100Hz = 44'100;       // kPcm44100 sound

// The board's rates in millihertz (sample pairs a second x 1000): decoded
// ADPCM plays at 16,537.5 Hz (44,100 x 3 / 8), linear PCM at its own rate.
constexpr uint32_t kAdpcmBoardMilliHz = 16'537'500;
constexpr uint32_t kPcm33075MilliHz = kPcm33075Hz * 1000;
constexpr uint32_t kPcm44100MilliHz = kPcm44100Hz * 1000;
static_assert(kAdpcmBoardMilliHz == kPcm44100MilliHz / 8 * 3);

}  // namespace kinema::film
