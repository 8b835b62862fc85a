#include "encode/sound.h"

#include <algorithm>
#include <cmath>

#include "media/standard_streams.h"
#include "media/media_input.h"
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
  for (uint32_t i = 0; i < FramesPresent(h); ++i) {
    KINEMA_TRY(reader.SoundBytes(i, bytes));
    decoder.Decode(bytes, frame);
    if (!adpcm) {
      recorded.insert(recorded.end(), frame.begin(), frame.end());
      continue;
    }
    for (size_t pair = 0, code = 0; 2 * pair + 1 < frame.size(); ++pair, ++code) {
      recorded.push_back(frame[2 * pair]);
      if (code % film::kAdpcmRepeatEvery == film::kAdpcmRepeatEvery - 1) ++pair;  // written twice by the decoder
    }
  }
  const int recordedRate = adpcm ? kAdpcmRecordedHz : static_cast<int>(format.rateMilliHz / 1000);
  KINEMA_TRY(ResampleSound(recorded, recordedRate, adpcm ? 1 : 2, rate, channels, samples));
  return true;
}

}  // namespace

Status ReadSound(const EncodeOptions& o, PictureSource& source, FilmPlan& plan, std::vector<int16_t>& samples,
                 std::vector<float>& beyond) {
  plan.soundKind = o.sound;
  if (source.fromFilm() && plan.soundKind == "auto" && o.audio.empty()) {
    const FilmHeader& in = source.film().header();
    if (!SoundOf(in).present) plan.soundKind = "none";
    else plan.soundKind = in.audioFormat == kPcm44100 ? "pcm44" : in.audioFormat == kPcm33075 ? "pcm33" : "adpcm";
  }
  if (plan.soundKind == "none") return {};
  const std::string soundPath = o.audio.empty() ? o.input : o.audio;
  const bool adpcm = plan.soundKind == "adpcm" || plan.soundKind == "auto";
  const int rate = adpcm ? kAdpcmRecordedHz : plan.soundKind == "pcm33" ? kPcm33075Hz : kPcm44100Hz;
  const Result<bool> read = source.fromFilm() && o.audio.empty()
                                ? FilmSoundAsRecorded(source.film(), rate, adpcm ? 1 : 2, samples)
                                : ReadAllSound(soundPath, rate, adpcm ? 1 : 2, samples, &beyond);
  if (!read) return read.error();
  const bool found = *read;
  if (!found && !o.audio.empty()) return Error::Input(InputName(o.audio) + ": has no sound", o.audio);
  if (plan.soundKind == "auto") plan.soundKind = found ? "adpcm" : "none";
  else if (!found) Note(o.quiet, "note: " + InputName(soundPath) + " has no sound; the film's sound is silence");
  return {};
}

SoundLevel LevelSound(const EncodeOptions& o, const FilmPlan& plan, std::vector<int16_t>& samples,
                      const std::vector<float>& beyond) {
  SoundLevel level;
  if (plan.soundKind == "none" || samples.empty()) return level;
  const bool loud = beyond.size() == samples.size();
  auto valueAt = [&](size_t k) { return loud ? beyond[k] * 32768.0 : static_cast<double>(samples[k]); };
  double factor = 1;
  if (o.gain) {
    factor = std::pow(10.0, *o.gain / 20);
    level.db = *o.gain;
  } else {
    // The loudest that the kind holds, each way: ADPCM plays its 11-bit
    // samples as sample << 4.
    const bool adpcm = plan.soundKind == "adpcm";
    const double highest = adpcm ? 1023 << 4 : 32767, lowest = adpcm ? 1024 << 4 : 32768;
    double low = 0, high = 0;
    for (size_t k = 0; k < samples.size(); ++k) {
      low = std::min(low, valueAt(k));
      high = std::max(high, valueAt(k));
    }
    factor = std::min({1.0, high > 0 ? highest / high : 1.0, low < 0 ? lowest / -low : 1.0});
    if (factor == 1) return level;
    level.db = 20 * std::log10(factor);
    level.fitted = true;
  }
  if (factor == 1) {
    // Kept as it is: what went beyond full scale was clipped as it was read.
    for (size_t k = 0; loud && k < samples.size(); ++k) {
      const double value = std::nearbyint(valueAt(k));
      level.clipped += value > 32767 || value < -32768 ? 1 : 0;
    }
    return level;
  }
  for (size_t k = 0; k < samples.size(); ++k) {
    const double scaled = std::round(valueAt(k) * factor);
    if (scaled > 32767 || scaled < -32768) ++level.clipped;
    samples[k] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
  }
  return level;
}

}  // namespace kinema::tools
