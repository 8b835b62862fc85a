#include "export/positions.h"

#include <cctype>

namespace kinema::tools {

namespace {

constexpr uint64_t kMicroseconds = 1000000;
// Further than any film reaches (2^32 frames at 1 s are 136 years), and
// small enough that microseconds x 60 fit in 64 bits.
constexpr uint64_t kLongestSeconds = 10000000000;

const char kForms[] = "a frame (120 or #120) or a time (5s, 5.5, 1:30, 01:02:03.5, 1500ms)";

// Reads the digits at `at` into `value`; false for none, or for more than
// `most` of them (0: any count, while the value stays below 2^63).
bool Digits(const std::string& text, size_t& at, uint64_t& value, size_t most = 0) {
  const size_t start = at;
  value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    if (value > (uint64_t{1} << 59)) return false;
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
  }
  return at > start && (most == 0 || at - start <= most);
}

// A fraction after its point, in microseconds; digits past the sixth count
// for nothing.
uint64_t Fraction(const std::string& text, size_t& at) {
  uint64_t microseconds = 0;
  for (uint64_t unit = kMicroseconds / 10; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
       ++at, unit /= 10) {
    microseconds += unit * static_cast<uint64_t>(text[at] - '0');
  }
  return microseconds;
}

// ffmpeg's durations: [[HH:]MM:]SS[.m...] (minutes and seconds below 60
// after a colon), or S+[.m...] with s, ms or us after it.
bool ParseTime(const std::string& text, uint64_t& microseconds) {
  size_t at = 0;
  uint64_t fields[3] = {};
  int count = 0;
  for (;;) {
    if (count == 3 || !Digits(text, at, fields[count], count == 0 ? 0 : 2)) return false;
    ++count;
    if (at >= text.size() || text[at] != ':') break;
    ++at;
  }
  uint64_t seconds = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && fields[i] >= 60) return false;
    if (seconds > kLongestSeconds) return false;
    seconds = seconds * 60 + fields[i];
  }
  const bool point = at < text.size() && text[at] == '.';
  uint64_t fraction = 0;
  if (point) fraction = Fraction(text, ++at);
  const std::string unit = text.substr(at);
  if (count > 1 && !unit.empty()) return false;
  if (!point && count == 1 && unit.empty()) return false;  // a bare number is a frame
  if (!unit.empty() && unit != "s" && unit != "ms" && unit != "us") return false;
  if (seconds > kLongestSeconds) return false;
  microseconds = seconds * kMicroseconds + fraction;
  if (unit == "ms") microseconds /= 1000;
  if (unit == "us") microseconds /= kMicroseconds;
  return true;
}

}  // namespace

Result<FilmPosition> ParsePosition(const std::string& option, const std::string& text) {
  FilmPosition position;
  position.option = option;
  position.text = text;
  if (text.empty()) return Error::Usage(option + " takes " + kForms);
  size_t at = text.size() > 1 && text[0] == '#' ? 1 : 0;
  uint64_t frame = 0;
  if (Digits(text, at, frame) && at == text.size()) {
    position.frame = frame;
    return position;
  }
  if (text[0] != '#' && ParseTime(text, position.microseconds)) {
    position.form = FilmPosition::Form::kTime;
    return position;
  }
  return Error::Usage(option + " " + text + ": give " + kForms);
}

Result<std::pair<FilmPosition, FilmPosition>> ParsePositionRange(const std::string& text) {
  const size_t dash = text.find('-');
  if (dash != std::string::npos && dash > 0 && dash + 1 < text.size()) {
    Result<FilmPosition> first = ParsePosition("--frames", text.substr(0, dash));
    Result<FilmPosition> last = ParsePosition("--frames", text.substr(dash + 1));
    if (first && last) return std::make_pair(*first, *last);
  }
  return Error::Usage("--frames " + text +
                      ": give the range as A-B, frames both included (0-99 or #0-#99) or times (0:05-0:10, 5s-10s)");
}

uint64_t FramesStartingBefore(uint64_t microseconds, uint32_t interval) {
  // Frame n starts at n x interval / 60 s: those below microseconds x 60 /
  // (interval x 10^6), counted as that quotient rounded up.
  const uint64_t ticks = microseconds * 60;
  const uint64_t frameTicks = uint64_t{interval} * kMicroseconds;
  return ticks / frameTicks + (ticks % frameTicks != 0 ? 1 : 0);
}

}  // namespace kinema::tools
