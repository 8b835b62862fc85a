// Places in a film as --from, --to and --frames give them: a frame number
// (120, or #120) or a time in the film's own timeline written as ffmpeg
// writes one (5s, 5.5, 1:30, 01:02:03.5, 1500ms), and the frames they name.
// A bare number stays a frame number, as it always was here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/error.h"

namespace kinema::tools {

struct FilmPosition {
  enum class Form : uint8_t { kFrame, kTime } form = Form::kFrame;
  uint64_t frame = 0;         // kFrame
  uint64_t microseconds = 0;  // kTime: fractions below a microsecond are dropped, as ffmpeg drops them
  std::string option;         // "--from", "--to" or "--frames"
  std::string text;           // as given
  bool IsTime() const { return form == Form::kTime; }
};

// One place, or a usage error that names `option` and the forms it takes.
Result<FilmPosition> ParsePosition(const std::string& option, const std::string& text);
// "A-B" of --frames: two places.
Result<std::pair<FilmPosition, FilmPosition>> ParsePositionRange(const std::string& text);

// The frames that start before `microseconds` in a film whose frames are
// `interval` / 60 s apart (frame n starts at n x interval / 60 s): a time
// taken as a first frame names the first that starts at it or after
// (this count), as a last frame the last that starts before it (one less).
// `interval` is at least 1.
uint64_t FramesStartingBefore(uint64_t microseconds, uint32_t interval);

}  // namespace kinema::tools
