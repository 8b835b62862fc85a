// KINEMA_CAPTURE: a PNG of the screen each time the machine idles with the
// screen changed, screen-000001.png, screen-000002.png, ... in one directory.
// The directory is made when missing, and captures of an earlier run are
// removed, so that it holds exactly the screens of this run. A capture that
// cannot be written is reported once and ends capturing.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

#include "machine/screen_image.h"

namespace kinema::host {

class ScreenCapture {
 public:
  // An empty `dir`: no captures.
  explicit ScreenCapture(std::string dir);

  bool on() const { return !dir_.empty() && !failure_; }
  // The capture that could not be written (it has said so), or nothing.
  const std::optional<Error>& failure() const { return failure_; }
  // Writes the next PNG unless the image equals the last one.
  void Capture(machine::ScreenImage image);
  // The next film of several begins: its first screen is captured as it is
  // when the film plays alone, whatever the last film showed.
  void StartFilm() { last_ = {}; }
  int written() const { return count_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  int count_ = 0;
  machine::ScreenImage last_;
  std::optional<Error> failure_;
};

}  // namespace kinema::host
