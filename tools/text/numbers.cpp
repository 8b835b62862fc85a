/*
 * Turns counts, measurements, times and ratios into message text without shared state; the grouped
 * forms all get their separators from one function, film::GroupedNumber.
 */
#include "text/numbers.h"

#include <cmath>
#include <cstdio>
#include <numeric>

#include "film/player_check.h"

namespace kinema::tools {

std::string GroupedNumber(uint64_t value) { return film::GroupedNumber(value); }

std::string Counted(uint64_t count, const std::string& one, const std::string& many) {
  // Zero takes the plural, like every count but 1.
  return GroupedNumber(count) + " " + (count == 1 ? one : many);
}

std::string FramesOfFilm(uint32_t frames) {
  if (frames == 0) return "has no frames";
  if (frames == 1) return "has only frame 0";
  return "has frames 0-" + std::to_string(frames - 1);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string GroupedFixed(double value, int decimals) {
  // Rounding comes before the split, so a carry reaches the whole part: 999.96 with one decimal
  // becomes "1000.0", then "1,000.0". The value must be finite and not negative, as the whole part
  // is parsed as unsigned.
  const std::string text = Fixed(value, decimals);
  // With no decimals there is no point, and the whole text is grouped.
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  return GroupedNumber(std::stoull(whole)) + (point == std::string::npos ? "" : text.substr(point));
}

std::string Duration(double seconds) {
  // Rounded once to whole milliseconds, so that carries reach every field: 59.9996 gives 60000,
  // "0:01:00.000", never 60 seconds. Hours are not wrapped into days.
  const int64_t millis = std::llround(seconds * 1000);
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(millis / 3600000),
                static_cast<long long>(millis / 60000 % 60), static_cast<long long>(millis / 1000 % 60),
                static_cast<long long>(millis % 1000));
  return text;
}

std::string Rational(uint64_t num, uint64_t den) {
  const uint64_t g = std::gcd(num, den);
  // The divisor is 0 only when both numbers are, so this also guards the divisions below; 0/5
  // divides to 0/1 and gives "0".
  if (g == 0) return "0";
  num /= g;
  den /= g;
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

}  // namespace kinema::tools
