/*
 * Brings the input's sound to the rate and channels of the film's sound kind, then feeds it frame
 * by frame to the coder threads. SoundInput settles plan.soundKind and hands out samples in
 * blocks; FrameSoundCoder starts FrameSounds, whose first thread runs Prepare to read all blocks
 * into spilled_ and choose one factor for the whole sound. Only then are frames taken from
 * spilled_, coded and passed to the writer. SoundInput::Open must therefore come before the layout
 * is made, and the layout before the coder.
 */
#include "encode/sound.h"

#include <algorithm>
#include <cmath>

#include "media/standard_streams.h"
#include "media/media_input.h"
#include "reader/film.h"
#include "run/messages.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

// A film's sound as it was recorded: ADPCM decoded by the player's decoder
// without the samples that the board repeats (15,600 Hz mono), linear PCM
// as stored; then brought to `rate` and `channels`.
// False for a film without sound.
Result<bool> FilmSoundAsRecorded(FilmReader& reader, int rate, int channels, std::vector<int16_t>& samples) {
  const FilmHeader& h = reader.header();
  const SoundFormat format = SoundOf(h);
  if (!format.present) return false;
  SoundDecoder decoder(h);
  std::vector<uint8_t> bytes;
  std::vector<int16_t> frame, recorded;
  const bool adpcm = h.audioFormat == kAdpcm;
  for (uint32_t i = 0; i < reader.frames().frames(); ++i) {
    KINEMA_TRY(reader.SoundBytes(i, bytes));
    decoder.Decode(bytes, frame);
    if (!adpcm) {
      recorded.insert(recorded.end(), frame.begin(), frame.end());
      continue;
    }
    // Keeps the left value of each pair and skips the pair that repeats the one before. Were
    // kAdpcmRepeatEvery 4, pairs 0 to 3 would be kept, 4 skipped and 5 kept next. The count starts
    // again with each frame.
    for (size_t pair = 0, code = 0; 2 * pair + 1 < frame.size(); ++pair, ++code) {
      recorded.push_back(frame[2 * pair]);
      if (code % film::kAdpcmRepeatEvery == film::kAdpcmRepeatEvery - 1) ++pair;  // written twice by the decoder
    }
  }
  // With the repeats gone, the samples run at the recorded rate; left in, they would make the
  // sound longer than it was.
  const int recordedRate = adpcm ? kAdpcmRecordedHz : static_cast<int>(format.rateMilliHz / 1000);
  KINEMA_TRY(ResampleSound(recorded, recordedRate, adpcm ? 1 : 2, rate, channels, samples));
  return true;
}

}  // namespace

// On success plan.soundKind is no longer "auto". A film input passes on its own kind unless
// --audio or --sound says otherwise.
Status SoundInput::Open(const EncodeOptions& o, PictureSource& source, FilmPlan& plan) {
  plan.soundKind = o.sound;
  if (source.fromFilm() && plan.soundKind == "auto" && o.audio.empty()) {
    const FilmHeader& in = source.film().header();
    if (!SoundOf(in).present) plan.soundKind = "none";
    else plan.soundKind = in.audioFormat == kPcm44100 ? "pcm44" : in.audioFormat == kPcm33075 ? "pcm33" : "adpcm";
  }
  if (plan.soundKind == "none") return {};
  const std::string soundPath = o.audio.empty() ? o.input : o.audio;
  // An "auto" still open here becomes adpcm if there is sound, so the input is already opened at
  // that rate, in mono.
  const bool adpcm = plan.soundKind == "adpcm" || plan.soundKind == "auto";
  const int rate = adpcm ? kAdpcmRecordedHz : plan.soundKind == "pcm33" ? kPcm33075Hz : kPcm44100Hz;
  fromFilm_ = source.fromFilm() && o.audio.empty();
  present_ = KINEMA_TRY(fromFilm_ ? FilmSoundAsRecorded(source.film(), rate, adpcm ? 1 : 2, recorded_)
                                  : stream_.Open(soundPath, rate, adpcm ? 1 : 2));
  // Missing sound is an error only where --audio named the input. Otherwise "auto" turns into
  // "none", and a kind asked for by name gets silence.
  if (!present_ && !o.audio.empty()) return Error::Input(InputName(o.audio) + ": has no sound", o.audio);
  if (plan.soundKind == "auto") plan.soundKind = present_ ? "adpcm" : "none";
  else if (!present_) Note(o.quiet, "note: " + InputName(soundPath) + " has no sound; the film's sound is silence");
  return {};
}

Result<bool> SoundInput::Next(std::vector<int16_t>& samples, std::vector<float>& beyond) {
  beyond.clear();
  if (!present_) return false;
  if (!fromFilm_) return stream_.Next(samples, beyond);
  // A film's sound goes out as one block. The second swap frees the caller's old buffer, which the
  // first left in recorded_, and clearing present_ makes the next call report the end.
  samples.swap(recorded_);
  std::vector<int16_t>().swap(recorded_);
  present_ = false;
  return !samples.empty();
}

// A byte holds two ADPCM codes, while a PCM value takes two bytes: 520 bytes are 1,040 samples,
// 11,760 are 5,880 values. Of 8 threads 2 go to sound, of 24 the most allowed, 4.
FrameSoundCoder::FrameSoundCoder(const FilmLayout& layout, const EncodeOptions& o, const FilmPlan& plan,
                                 SoundInput& input, FilmWriter& writer, unsigned threads)
    : adpcm_(layout.audioFormat == kAdpcm && layout.audioBytes != 0),
      audioBytes_(layout.audioBytes),
      samplesPerFrame_(layout.audioBytes == 0 ? 0 : adpcm_ ? layout.audioBytes * 2 : layout.audioBytes / 2),
      // A third of the threads code ADPCM beside the pictures.
      sounds_(std::make_unique<FrameSounds>(samplesPerFrame_, adpcm_, std::clamp(threads / 3, 1u, 4u))) {
  if (samplesPerFrame_ == 0) return;
  const std::string path = writer.temporaryPath();
  // The threads outlive this constructor, so the options, plan, input and writer, held by
  // reference, must stay alive while they run; only the path is copied.
  sounds_->Start([this, &o, &plan, &input, path] { return Prepare(o, plan, input, path); },
                 [this](uint64_t first, size_t count, std::vector<int16_t>& samples) {
                   return spilled_.Take(first, count, samples);
                 },
                 [&writer](const std::vector<uint8_t>& bytes) { return writer.AddSound(bytes); });
}

Result<uint64_t> FrameSoundCoder::framesOfSound() {
  if (samplesPerFrame_ == 0) return 0;
  KINEMA_TRY(sounds_->Prepared());
  // Rounds up, so a last partial frame counts: 2,081 samples at 1,040 a frame make 3 frames. The
  // count is complete only after Prepared.
  return (spilled_.count() + samplesPerFrame_ - 1) / samplesPerFrame_;
}

Status FrameSoundCoder::Prepare(const EncodeOptions& o, const FilmPlan& plan, SoundInput& input,
                                const std::string& path) {
  const double gain = o.gain ? std::pow(10.0, *o.gain / 20) : 1;
  KINEMA_TRY(spilled_.Read([this, &input](std::vector<int16_t>& samples, std::vector<float>& beyond) -> Result<bool> {
                             // Asked before each block, so that a long read can end early when the
                             // object is destroyed.
                             if (sounds_->Stopping()) return Error::Input("interrupted");
                             return input.Next(samples, beyond);
                           },
                           path, o.gain ? &gain : nullptr));
  if (plan.soundKind == "none" || spilled_.count() == 0) return {};
  double factor = 1;
  if (o.gain) {
    factor = gain;
    level_.db = *o.gain;
    level_.clipped = spilled_.clippedAtGain();
  } else {
    // The loudest that the kind holds, each way: ADPCM plays its 11-bit
    // samples as sample << 4.
    const bool adpcm = plan.soundKind == "adpcm";
    const double highest = adpcm ? 1023 << 4 : 32767, lowest = adpcm ? 1024 << 4 : 32768;
    const double low = spilled_.lowest(), high = spilled_.highest();
    // The 1.0 means sound is lowered but not raised. For ADPCM a peak of 32,736 gives 16,368 /
    // 32,736 = 0.5 and a low of -20,000 gives 0.8192; the smaller, 0.5, fits both and is reported
    // as about -6 dB.
    factor = std::min({1.0, high > 0 ? highest / high : 1.0, low < 0 ? lowest / -low : 1.0});
    if (factor == 1) return {};
    // Lowered to fit: no sample goes beyond 16 bits (the loudest comes to
    // the kind's edge, within a rounding), so none is clipped.
    level_.db = 20 * std::log10(factor);
    level_.fitted = true;
  }
  spilled_.SetFactor(factor);
  return {};
}

}  // namespace kinema::tools
