// kinema-tool export: a film's pictures and sound as a directory of PNGs and
// sound.wav, a .wav, or a video file, or a stream on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command.h"
#include "export/positions.h"

namespace kinema::tools {

struct ExportOptions {
  std::string film;
  std::string out;
  std::optional<FilmPosition> from, to;  // the first and the last frame, as --from, --to or --frames give them
  bool aspect = false;
  int scale = 1;
  // board: the frames at the rate the sound board paces them, the sound at
  // the board's rate; film: the frames at 60 / frameInterval, the sound
  // brought to that rate. Either keeps picture and sound together.
  std::string rate = "board";
  std::string format;  // OUT "-": the container on standard output (wav, mkv, nut)
  std::string chroma = "420";  // 444: a lossy video's colour at every pixel
  unsigned threads = 0;  // 0: the cores available
  bool overwrite = false;
  bool quiet = false;
};
Status RunExport(const ExportOptions& options);

Command ExportCommand();

}  // namespace kinema::tools
