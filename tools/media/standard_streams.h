// `-` on the tools' command lines: standard output as an export's OUT,
// standard input as encode's INPUT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "media/sample_source.h"

namespace kinema::tools {

// What the tools call a path in their messages: "standard input" or
// "standard output" for `-`.
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

// The containers that standard output takes (none of them seeks back in
// its output): "wav", "mkv" (Matroska), "webm" and "nut"; for each, the
// extension of a video file of the kind ("" for wav).
Result<std::string> StreamContainer(const std::string& format);

// `count` 16-bit stereo samples (interleaved) from `source` as a whole WAV
// stream at `rateHz` on file descriptor `fd`: the header's sizes are written
// first, exact, since a pipe cannot be seeked back to mend them.
Status WriteWavStream(int fd, int rateHz, uint64_t count, const SampleSource& source);

// Standard input, copied whole into a temporary file that has no name (it
// goes when the process ends, however it ends), the first time it is asked
// for: a path that FFmpeg can open, and seek in, as often as it needs.
Result<std::string> StandardInputPath();

}  // namespace kinema::tools
