#include "host/screen_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "film/png_file.h"

namespace kinema::host {

namespace {

// A capture is written under its name and this, then renamed: a run that
// is killed leaves no capture cut short under a capture's name.
constexpr char kPartSuffix[] = ".part";

// screen-NNNNNN.png, the names of the captures, and the same with kPartSuffix.
bool IsCaptureName(std::string name) {
  if (name.size() == 17 + sizeof kPartSuffix - 1 && name.compare(17, std::string::npos, kPartSuffix) == 0) {
    name.resize(17);
  }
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
  const std::string path = dir_ + name, part = path + kPartSuffix;
  Status written = WritePng(part, image);
  if (written && std::rename(part.c_str(), path.c_str()) != 0) {
    written = Error(ErrorKind::Output, path + ": " + std::strerror(errno), path);
  }
  if (!written) {
    // Told of the capture's own name.
    std::string message = written.error().message();
    if (message.rfind(part, 0) == 0) message = path + message.substr(part.size());
    failure_ = Error(ErrorKind::Output, "cannot write a screen capture: " + message, path);
    std::fprintf(stderr, "kinema: %s\n", failure_->message().c_str());
    std::remove(part.c_str());  // a capture is whole or absent
    return;
  }
  ++count_;
  last_ = std::move(image);
}

}  // namespace kinema::host
