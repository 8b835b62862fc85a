#include "host/headless_host.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "film/png_file.h"

namespace kinema::host {

namespace {

// screen-NNNNNN.png, the names this host gives its captures.
bool IsCaptureName(const std::string& name) {
  if (name.size() != 17 || name.rfind("screen-", 0) != 0 || name.compare(13, 4, ".png") != 0) return false;
  return name.find_first_not_of("0123456789", 7) == 13;
}

}  // namespace

HeadlessHost::HeadlessHost(const HostSettings& settings)
    : utf8_(ConsoleWantsUtf8(settings.console, stdout)), captureDir_(settings.captureDir) {
  if (settings.audio == AudioOutput::Wav) wav_ = std::make_unique<film::WavWriter>(settings.wavPath);
  PrepareCaptureDir();
}

// The directory is made when missing, and captures of an earlier run are
// removed, so that it holds exactly the screens of this run.
void HeadlessHost::PrepareCaptureDir() {
  if (captureDir_.empty()) return;
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(captureDir_, error);
  for (fs::directory_iterator it(captureDir_, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && IsCaptureName(it->path().filename().string())) fs::remove(it->path(), error);
  }
}

uint64_t HeadlessHost::WaitUntil(machine::Machine&, uint64_t target) {
  if (target == machine::kNever) {
    throw machine::MachineHalt("kinema: the program waits for something that can never come (no event is scheduled); stopping", 3);
  }
  std::this_thread::sleep_until(start_ + std::chrono::nanoseconds(target));
  return target;
}

void HeadlessHost::ConsoleOut(const char* bytes, size_t count) {
  if (utf8_) {
    std::string text = SjisToUtf8(bytes, count, &carry_);
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    std::fwrite(bytes, 1, count, stdout);
  }
}

void HeadlessHost::AfterIdle(machine::Machine& machine) {
  if (!capturing() || !machine.TakeScreenChanged()) return;
  Capture(machine.Screen());
}

void HeadlessHost::Capture(machine::ScreenImage image) {
  if (!capturing()) return;
  if (captureCount_ > 0 && image == lastCapture_) return;
  char name[32];
  std::snprintf(name, sizeof name, "/screen-%06d.png", captureCount_ + 1);
  std::string error;
  if (!WritePng(captureDir_ + name, image, &error)) {
    std::fprintf(stderr, "kinema: cannot write a screen capture: %s\n", error.c_str());
    captureFailed_ = true;
    return;
  }
  ++captureCount_;
  lastCapture_ = std::move(image);
}

void HeadlessHost::PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  if (wav_) wav_->Write(bytes, count, rateMilliHz, attenuation);
}

bool HeadlessHost::Finish() {
  std::fflush(stdout);
  if (!wav_) return true;
  std::string error;
  bool ok = wav_->Close(&error);
  if (!ok) std::fprintf(stderr, "kinema: %s\n", error.c_str());
  return ok;
}

}  // namespace kinema::host
