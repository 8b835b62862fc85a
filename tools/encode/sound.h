// Encode's sound: read from the input (or --audio, or a film input as it
// was recorded) at the rate of the film's sound kind, brought to its level,
// and coded frame by frame as the film stores it.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/frame_sounds.h"
#include "encode/picture_source.h"
#include "encode/plan.h"

namespace kinema::tools {

// The film's sound from the input (or --audio) at the rate of its kind; a
// film input keeps its kind of sound, and `auto` becomes adpcm, or none for
// an input without sound. Floating-point sound beyond full scale also comes
// as it is, in `beyond`.
Status ReadSound(const EncodeOptions& o, PictureSource& source, FilmPlan& plan, std::vector<int16_t>& samples,
                 std::vector<float>& beyond);

// The level the film's sound is given: by default lowered (never raised) so
// that its loudest peak fits what the sound kind holds, the ADPCM decoder's
// 11-bit range or 16 bits; --gain sets it by hand. Sound beyond full scale
// (`beyond`, where not empty) is measured and scaled as it is.
struct SoundLevel {
  double db = 0;             // applied
  bool fitted = false;       // lowered by default to fit
  uint64_t clipped = 0;      // samples beyond 16 bits after --gain (ADPCM clipping is counted as coded)
};

SoundLevel LevelSound(const EncodeOptions& o, const FilmPlan& plan, std::vector<int16_t>& samples,
                      const std::vector<float>& beyond);

// Each frame's sound as the film stores it: ADPCM codes, the coder's state
// carried from frame to frame, or linear PCM big-endian as the board takes it.
class FrameSoundCoder {
 public:
  FrameSoundCoder(const FilmLayout& layout, const std::vector<int16_t>& samples)
      : adpcm_(layout.audioFormat == kAdpcm && layout.audioBytes != 0),
        samplesPerFrame_(layout.audioBytes == 0 ? 0 : adpcm_ ? layout.audioBytes * 2 : layout.audioBytes / 2),
        samples_(layout.audioBytes == 0 ? 0 : samples.size()),
        sounds_(samples, samplesPerFrame_, adpcm_) {}  // mono codes / stereo values

  bool adpcm() const { return adpcm_; }
  // Frames that the whole sound fills (the last one perhaps in part).
  uint64_t framesOfSound() const { return samplesPerFrame_ ? (samples_ + samplesPerFrame_ - 1) / samplesPerFrame_ : 0; }
  // The sound's values (mono codes or stereo values) and those a frame holds.
  uint64_t samples() const { return samples_; }
  uint64_t samplesPerFrame() const { return samplesPerFrame_; }
  uint64_t clipped() const { return sounds_.clipped(); }  // samples louder than ADPCM holds

  // The frames' sound is made ahead, in order, on a thread of its own.
  void Code(uint32_t /*frame*/, std::vector<uint8_t>& bytes) { bytes = sounds_.Next(); }

 private:
  const bool adpcm_;
  const uint64_t samplesPerFrame_, samples_;
  FrameSounds sounds_;
};

}  // namespace kinema::tools
