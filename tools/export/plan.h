// An export as one record: the film, the frames, what OUT names, the sound
// and a video's timing, each chosen (and checked) before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export.h"
#include "media/sample_source.h"
#include "reader/film.h"

namespace kinema::tools {

// Frames first to last, both included.
struct FrameRange {
  uint32_t first = 0, last = 0;
  uint32_t count() const { return last - first + 1; }
};

// What OUT names: the sound alone, a directory of pictures, or a video.
struct ExportTarget {
  enum class Form { kSound, kPictures, kVideo } form = Form::kVideo;
  std::string path;       // a directory without its trailing slashes; "-" for standard output
  std::string extension;  // standard output: the container, as the extension of a file of that kind
  bool asItIs = false;    // a FIFO or a device that is there: written into as standard output is, never replaced
};

// What the board plays for every frame from 0 to `last`, kept from `first` on.
struct FilmSound {
  uint64_t samples = 0;  // stereo values, interleaved
  int rateHz = 0;
};

// How a video's pictures and sound keep together: the frames a second and
// the sound's sample pairs a second, both exact. `board` (the default): the
// frames at the rate the sound board paces them (one frame's sound a FIFO
// interrupt), the sound at the board's rate; `film`: the frames at exactly
// 60 / interval and the sound brought to that rate (each frame's sound
// lasting one frame). Either way the frames and the sound end together.
struct VideoTiming {
  int num = 60, den = 1;               // frames a second
  int64_t soundNum = 0, soundDen = 1;  // sample pairs a second; 0 without sound
};

// Everything one export writes.
struct Export {
  explicit Export(const ExportOptions& given) : options(given) {}
  const ExportOptions& options;
  FilmReader reader;
  FrameRange frames;
  ExportTarget target;
  FilmSound sound;
  VideoTiming timing;  // a video's
};

// The frames that --from, --to or --frames name, all in the film.
Status ChooseFrames(Export& job);
// What OUT names, and whether it may be written (or replaced).
Status ChooseTarget(Export& job);
// The sound of the chosen frames, as the board plays it: its rate and length.
Status MeasureSound(Export& job);

// The chosen frames' sound, read and decoded a frame at a time as its values
// are asked for (ADPCM from frame 0, its decoder's state carried from frame to
// frame), so that no sink holds it whole.
class SoundReader {
 public:
  explicit SoundReader(Export& job);
  // The next `count` values (fewer at the end, none after it).
  Status Read(size_t count, std::vector<int16_t>& samples);
  SampleSource Source() {
    return [this](size_t count, std::vector<int16_t>& samples) { return Read(count, samples); };
  }

 private:
  FilmReader& reader_;
  const FrameRange frames_;
  SoundDecoder decoder_;
  uint32_t next_;  // the next frame to decode
  std::vector<uint8_t> bytes_;
  std::vector<int16_t> frame_;  // the last frame decoded, from `taken_` on not yet read
  size_t taken_ = 0;
};
// A video's timing, as --rate asks.
Status ChooseVideoTiming(Export& job);

// The names export writes into a picture directory: frame-NNNNNN.png (six
// digits or more) and sound.wav.
bool WrittenByExport(const std::string& name);

}  // namespace kinema::tools
