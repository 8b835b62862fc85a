#include "host/screen_capture.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "film/png_file.h"

namespace kinema::host {

namespace {

// screen-NNNNNN.png, the names of the captures.
bool IsCaptureName(const std::string& name) {
  if (name.size() != 17 || name.rfind("screen-", 0) != 0 || name.compare(13, 4, ".png") != 0) return false;
  return name.find_first_not_of("0123456789", 7) == 13;
}

}  // namespace

ScreenCapture::ScreenCapture(std::string dir) : dir_(std::move(dir)) {
  if (dir_.empty()) return;
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(dir_, error);
  for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && IsCaptureName(it->path().filename().string())) fs::remove(it->path(), error);
  }
}

void ScreenCapture::Capture(machine::ScreenImage image) {
  if (!on()) return;
  if (count_ > 0 && image == last_) return;
  char name[32];
  std::snprintf(name, sizeof name, "/screen-%06d.png", count_ + 1);
  if (Status written = WritePng(dir_ + name, image); !written) {
    failure_ = written.error().Prefixed("cannot write a screen capture: ");
    std::fprintf(stderr, "kinema: %s\n", failure_->message().c_str());
    std::remove((dir_ + name).c_str());  // a capture is whole or absent
    return;
  }
  ++count_;
  last_ = std::move(image);
}

}  // namespace kinema::host
