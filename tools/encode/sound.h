// Encode's sound: read from the input (or --audio, or a film input as it
// was recorded) at the rate of the film's sound kind, brought to its level,
// and coded frame by frame as the film stores it, on a thread of its own
// beside the pictures, so that the pictures never wait for it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "encode/film_writer.h"
#include "encode/frame_sounds.h"
#include "encode/picture_source.h"
#include "encode/plan.h"
#include "encode/spilled_sound.h"
#include "media/media_input.h"

namespace kinema::tools {

// The film's sound as it comes from the input (or --audio) at the rate of
// its kind, a part at a time; a film input keeps its kind of sound, and
// `auto` becomes adpcm, or none for an input without sound.
class SoundInput {
 public:
  Status Open(const EncodeOptions& o, PictureSource& source, FilmPlan& plan);
  // As SpilledSound::Parts.
  Result<bool> Next(std::vector<int16_t>& samples, std::vector<float>& beyond);

 private:
  bool fromFilm_ = false, present_ = false;
  SoundStream stream_;
  std::vector<int16_t> recorded_;  // a film input's sound, whole, as its film holds it
};

// The level the film's sound is given: by default lowered (never raised) so
// that its loudest peak fits what the sound kind holds, the ADPCM decoder's
// 11-bit range or 16 bits; --gain sets it by hand. Sound beyond full scale
// is measured and scaled as it is.
struct SoundLevel {
  double db = 0;             // applied
  bool fitted = false;       // lowered by default to fit
  uint64_t clipped = 0;      // samples beyond 16 bits after --gain (ADPCM clipping is counted as coded)
};

// Each frame's sound as the film stores it, handed to the writer: ADPCM
// codes, the coder's state carried from frame to frame, or linear PCM
// big-endian as the board takes it. The sound is read (and its level
// measured) from the start, while the first pictures are made.
class FrameSoundCoder {
 public:
  // `threads`: those the encode may use.
  FrameSoundCoder(const FilmLayout& layout, const EncodeOptions& o, const FilmPlan& plan, SoundInput& input,
                  FilmWriter& writer, unsigned threads);

  bool adpcm() const { return adpcm_; }
  // Frames that the whole sound fills (the last one perhaps in part); waits
  // until the sound is read. False where reading it failed.
  Result<uint64_t> framesOfSound();
  uint64_t samplesPerFrame() const { return samplesPerFrame_; }
  // The frames before `frames` have their pictures: their sound may be made.
  void Allow(uint64_t frames) { sounds_->Allow(frames); }
  // The first error met in the sound so far, without waiting.
  Status Failed() { return sounds_->Failed(); }
  // Waits until the film's `frames` frames have their sound in the writer.
  Status Finish(uint64_t frames) { return sounds_->Finish(frames); }

  // Once Finish has returned: the sound's values (mono codes or stereo
  // values), its level, and the samples louder than ADPCM holds.
  uint64_t samples() const { return audioBytes_ == 0 ? 0 : spilled_.count(); }
  const SoundLevel& level() const { return level_; }
  uint64_t clipped() const { return sounds_->clipped(); }

 private:
  Status Prepare(const EncodeOptions& o, const FilmPlan& plan, SoundInput& input, const std::string& path);

  const bool adpcm_;
  const uint32_t audioBytes_;
  const uint64_t samplesPerFrame_;
  SpilledSound spilled_;
  SoundLevel level_;
  std::unique_ptr<FrameSounds> sounds_;  // last: its thread goes first
};

}  // namespace kinema::tools
