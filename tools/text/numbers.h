// Numbers, counts and times as the tools' messages and reports write them.
#pragma once

#include <cstdint>
#include <string>

namespace kinema::tools {

// 1234567 as "1,234,567".
std::string GroupedNumber(uint64_t value);
// A count with its noun: "1 frame", "2 frames", "1,000 frames".
std::string Counted(uint64_t count, const std::string& one, const std::string& many);
// "has frames 0-41", "has only frame 0" or "has no frames".
std::string FramesOfFilm(uint32_t frames);

// `value` with `decimals` places ("%.*f").
std::string Fixed(double value, int decimals);
// A number with thousands separators and `decimals` places.
std::string GroupedFixed(double value, int decimals);
// Seconds as "H:MM:SS.mmm".
std::string Duration(double seconds);
// num/den reduced: "15", "11025/734"; "0" for 0/0.
std::string Rational(uint64_t num, uint64_t den);

}  // namespace kinema::tools
