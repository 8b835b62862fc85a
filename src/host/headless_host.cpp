#include "host/headless_host.h"

#include <cstdio>

#include "host/png_writer.h"

namespace kinema::host {

HeadlessHost::HeadlessHost(const HostSettings& settings)
    : utf8_(ConsoleWantsUtf8(settings.console, stdout)), captureDir_(settings.captureDir) {
  if (settings.audio == AudioOutput::Wav) wav_ = std::make_unique<WavWriter>(settings.wavPath);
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
