// What the plugin's tests share: films of every layout and sound format that
// the tests write themselves, GStreamer's tools run with this build's plugin,
// and `kinema-tool export` of the same film to hold their output against.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "film/png_file.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::testing {

struct GstFilm {
  const char* name;  // the file's name, which gives its kind
  uint32_t audioFormat = 4;
  uint32_t audioBytes = 0;
  uint32_t frames = 40;
  uint16_t width = 128, height = 120;  // SjV only
};

inline void PrintTo(const GstFilm& film, std::ostream* out) { *out << film.name; }

// The film's bytes: pictures that tell their frame apart (VPK: each frame
// copies a stretch of the picture before and codes the rest as literals), and
// sound of varied codes or samples.
Bytes BuildGstFilm(const GstFilm& film);

// The environment that has GStreamer's tools load this build's plugin (and
// its sanitizer runtime, in a sanitized build), with a registry in the build
// tree that holds, of the system's plugins, only those the tests use.
std::map<std::string, std::string> GstEnvironment();
// Runs a GStreamer tool (gst-launch-1.0, ...) with `args` under a time limit;
// exit code 124 when it had to be stopped.
RunResult RunGst(const std::string& tool, const std::vector<std::string>& args);
// The same through `sh -c`, for a command line with a pipe.
RunResult RunGstShell(const std::string& command);

// What `kinema-tool export FILM DIR` writes.
struct Export {
  std::vector<film::RgbImage> pictures;
  std::vector<int16_t> samples;  // stereo, interleaved
  int rateHz = 0;
};
Export ExportOf(const std::string& film, const std::string& dir);
// Pictures frame-NNNNNN.png and sound.wav of `dir`, as a pipeline writes them.
Export ReadOutput(const std::string& dir);

// A `gst-launch-1.0` pipeline from `source` through decodebin to PNG frames
// and a WAV in `dir`.
std::vector<std::string> ConversionPipeline(const std::vector<std::string>& source, const std::string& dir, bool sound);

}  // namespace kinema::testing
