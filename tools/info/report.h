// What `info` tells of a film: its header, frames and sound in the player's
// terms and the player's verdict, as text for people or as JSON for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "reader/film.h"

namespace kinema::tools {

// The VPK size table as `info` reports it: the entries that the film's
// frames use.
struct FrameSizeSummary {
  size_t entries = 0;  // the whole table
  size_t counted = 0;  // those of the film's frames
  uint32_t smallest = 0, largest = 0;
  uint64_t total = 0;
  double mean = 0;
};

// Everything `info` tells of a film, printed as text or as JSON.
struct InfoReport {
  std::string film;  // as the user named it
  FilmHeader header;
  std::string comment;  // UTF-8
  uint32_t framesInFile = 0;
  bool rateKnown = false;  // interval 1 or more
  double seconds = 0;
  SoundFormat sound;
  uint32_t pairsPerFrame = 0;      // 0 without sound
  std::optional<double> boardFps;  // the frames a second that the board's pacing gives
  FrameSizeSummary sizes;          // VPK only
  PlayerVerdict verdict;
  std::string kindNote;  // for a film known by its content: which kind it was read as, and why
  std::string wideningNote;  // for a picture too wide for the aspect correction (/A): why
};

InfoReport ReportOf(const std::string& film, const FilmReader& reader);
// The report as `info` prints it, and as `info --json` does.
std::string InfoText(const InfoReport& report);
std::string InfoJson(const InfoReport& report);

}  // namespace kinema::tools
