// The film that encode makes, as the command line and then the input give
// it: its kind, picture size, interval, comment and sound kind, each checked
// against what the player holds, and the layout the film writer takes.
#pragma once

#include <cstdint>
#include <string>

#include "encode/encode.h"
#include "encode/film_writer.h"
#include "film/limits.h"
#include "film/sound_rates.h"

namespace kinema::tools {

inline constexpr int kAdpcmRecordedHz = film::kAdpcmRecordedHz;  // what an ADPCM film's codes were recorded at
inline constexpr int kPcm33075Hz = film::kPcm33075Hz, kPcm44100Hz = film::kPcm44100Hz;
inline constexpr int kSivWidth = film::kVpkPictureWidth, kSivHeight = film::kVpkPictureHeight;  // every VDT, V16 and VPK picture
// An SVD or SVX picture at most fills the 640 x 400 screen; one not 120 lines
// high is drawn in bands of 16 lines.
inline constexpr int kScreenWidth = film::kLargestScreenWidth, kScreenHeight = film::kLowScreenHeight;
using film::kBandLines;
inline constexpr int kMinInterval = film::kMinFrameInterval, kMaxInterval = film::kMaxFrameInterval;  // 1/60 s

// The film to write, as the command line and then the input give it.
struct FilmPlan {
  uint16_t kind = 0;
  int width = kSivWidth, height = kSivHeight;
  int interval = 4;       // 1/60 s
  std::string comment;    // Shift-JIS
  std::string soundKind;  // auto, adpcm, pcm44, pcm33 or none; no longer auto once the sound is read
};

// The kind from OUT's extension, and the picture size that --size gives.
Status ChooseKindAndSize(const EncodeOptions& o, FilmPlan& plan);
// --comment as the header stores it: one line of Shift-JIS that the player holds.
Status ConvertComment(const EncodeOptions& o, std::string& comment);
Status CheckSoundKind(const std::string& sound);
// A sound kind that --sound names must fit a frame at the film's interval.
Status CheckSoundFitsInterval(const EncodeOptions& o, const FilmPlan& plan);
// The header layout of the planned film.
Status LayoutOf(const FilmPlan& plan, FilmLayout& layout);

// Bytes of sound a frame for a sound kind and frame interval, where the
// player holds them.
Result<uint32_t> AudioBytesPerFrame(const std::string& sound, int interval);

}  // namespace kinema::tools
