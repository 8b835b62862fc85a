// The three film tools: info, export and encode. Each returns the process's
// exit code: 0 done, 1 failed (the reason on standard error).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "film/limits.h"

namespace kinema::tools {

struct InfoOptions {
  std::string film;
  bool json = false;
};
int RunInfo(const InfoOptions& options);

struct ExportOptions {
  std::string film;
  std::string out;
  std::optional<uint32_t> from, to;  // frame numbers, both included
  bool aspect = false;
  int scale = 1;
  // board: the frames at the rate the sound board paces them, the sound at
  // the board's rate; film: the frames at 60 / frameInterval, the sound
  // brought to that rate. Either keeps picture and sound together.
  std::string rate = "board";
  std::string format;  // OUT "-": the container on standard output (wav, mkv, nut)
  bool overwrite = false;
  bool quiet = false;
};
int RunExport(const ExportOptions& options);

struct EncodeOptions {
  std::string input;  // anything FFmpeg reads, or a film
  std::string audio;  // separate sound file, or empty
  std::string out;
  int width = film::kVpkPictureWidth, height = film::kVpkPictureHeight;
  bool sizeGiven = false;
  std::optional<int> interval;  // default 4, or a film input's own
  std::optional<std::string> comment;  // default empty, or a film input's own
  std::optional<uint32_t> poster;      // default frame 0, or a film input's own poster
  std::string sound = "auto";  // adpcm, pcm44, pcm33, none; auto: adpcm when the input has sound
  std::optional<uint32_t> maxFrames;
  std::string fit = "pad";  // pad, crop, stretch
  std::optional<double> gain;  // dB; default: lowered so that the loudest peak fits the sound kind
  bool overwrite = false;
  bool quiet = false;
};
int RunEncode(const EncodeOptions& options);

// Bytes of sound a frame for a sound kind and frame interval; 0 with `why`
// set when the player cannot hold it.
uint32_t AudioBytesPerFrame(const std::string& sound, int interval, std::string& why);

}  // namespace kinema::tools
