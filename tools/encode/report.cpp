/*
 * Tells the user, once the film is written, what was made and where it differs from the input. It
 * only reads the finished job: the plan and layout for the format, the writer for frames and code
 * bytes, the sound coder and the measured level for samples. job.sound must be set even for a
 * silent film, as both functions dereference it at once. Everything goes through Note with the
 * quiet option.
 */
#include "encode/report.h"

#include "run/messages.h"
#include "text/numbers.h"

namespace kinema::tools {

using film::kVpkPictureBytes;

namespace {
// "note: 3 sound samples were louder than ADPCM holds and were clipped".
void ClippedNote(bool quiet, uint64_t count, const std::string& range) {
  // Callers pass their counts unchecked; zero means there is nothing to tell.
  if (count == 0) return;
  Note(quiet, "note: " + (count == 1 ? std::string("1 sound sample was louder than ") + range + " and was"
                                     : GroupedNumber(count) + " sound samples were louder than " + range + " and were") +
                  " clipped");
}
}  // namespace

void TellWhatWasWritten(const Encoding& job) {
  const EncodeOptions& o = job.options;
  const FilmPlan& plan = job.plan;
  const FilmLayout& layout = job.layout;
  const FilmWriter& writer = job.writer;
  const FrameSoundCoder& sound = *job.sound;
  const SoundLevel& level = job.level;
  const int interval = plan.interval;
  // The length comes from the frames written, not from the input: 150 frames at interval 4 last
  // 150 * 4 / 60 = 10 s.
  std::string summary = "wrote " + o.out + ": " + KindName(plan.kind) + ", " + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + ", " + Counted(writer.frames(), "frame", "frames") + " at " +
                        Rational(60, static_cast<uint64_t>(interval)) + " fps (" +
                        Duration(writer.frames() * interval / 60.0) + ")";
  // The layout's bytes decide whether there is sound, so this must be tested before the coder is
  // asked for its format.
  if (layout.audioBytes == 0) summary += ", no sound";
  else if (sound.adpcm()) summary += ", ADPCM sound at " + GroupedNumber(kAdpcmRecordedHz) + " Hz";
  else summary += ", linear PCM sound at " + GroupedNumber(plan.soundKind == "pcm33" ? kPcm33075Hz : kPcm44100Hz) + " Hz";
  if (plan.kind == kVpk) {
    // Raw size is what the same frames would take uncompressed, kVpkPictureBytes each; multiplying
    // as doubles keeps long films from overflowing.
    const double rawBytes = writer.frames() * static_cast<double>(kVpkPictureBytes);
    summary += "; VPK code " + GroupedNumber(writer.codeBytes()) + " bytes (" +
               Fixed(100.0 * static_cast<double>(writer.codeBytes()) / rawBytes, 1) + "% of raw)";
  }
  Note(o.quiet, summary);
  // Interval 4 gives exactly 2,205 pairs a frame and no note. Interval 2 would need 1,102.5, so
  // the frame holds 1,103 and the user is told. Dividing audioBytes by 4 gets the pairs back, at
  // two 16-bit samples each.
  if (plan.soundKind == "pcm33" && (kPcm33075Hz * interval) % 60 != 0) {
    Note(o.quiet, "note: " + GroupedNumber(kPcm33075Hz) + " Hz does not divide into frames of " + std::to_string(interval) +
                      "/60 s; each frame holds " + Counted(layout.audioBytes / 4, "sample pair", "sample pairs"));
  }
  if (level.fitted) {
    // The sign is turned because the text already says "lowered": a gain of -3.2 dB reads as 3.2
    // dB.
    Note(o.quiet, "note: the sound was lowered by " + Fixed(-level.db, 1) + " dB so that its loudest peak fits " +
                      (sound.adpcm() ? "the 11-bit range of the player's ADPCM decoder" : "16 bits") +
                      " (--gain 0 keeps it as it is)");
  }
  // Two separate limits, counted at different stages: the level's count is against 16 bits, the
  // coder's against the narrower ADPCM range. One film can get both notes.
  ClippedNote(o.quiet, level.clipped, "16 bits hold");
  ClippedNote(o.quiet, sound.clipped(), "ADPCM holds");
  if (writer.framesAltered()) {
    const bool one = writer.framesAltered() == 1;
    Note(o.quiet, "note: " + Counted(writer.framesAltered(), "picture", "pictures") +
                      (one ? " had nothing to copy from; its last pixel was made a copy so that it fits the "
                           : " had nothing to copy from; their last pixel was made a copy so that they fit the ") +
                      "player's read buffer");
  }
}

// Where the film's length is not the sound's (or --interval changed a film
// input's), how much sound was cut or filled with silence. A difference
// shorter than one frame is the rounding of the sound to whole frames.
void TellHowSoundFits(const Encoding& job) {
  const EncodeOptions& o = job.options;
  const FilmPlan& plan = job.plan;
  const PictureSource& source = job.source;
  const FilmWriter& writer = job.writer;
  const FrameSoundCoder& sound = *job.sound;
  const bool held = job.held;
  const double frameSeconds = plan.interval / 60.0;
  const double filmSeconds = writer.frames() * frameSeconds;
  if (source.fromFilm() && o.interval) {
    const FilmHeader& in = source.film().header();
    // An input interval of 0 gives no length to compare with. Otherwise the same frames are timed
    // twice: 150 frames made for interval 6 lasted 15 s, and at 4 they last 10 s.
    if (in.frameInterval != static_cast<uint32_t>(plan.interval) && in.frameInterval >= 1) {
      Note(o.quiet, "note: --interval " + std::to_string(plan.interval) + " shows the input's pictures one for one at " +
                        Rational(60, static_cast<uint64_t>(plan.interval)) + " fps: the film lasts " +
                        Duration(filmSeconds) + ", the input " +
                        Duration(writer.frames() * in.frameInterval / 60.0));
    }
  }
  // With no samples a frame, the rate below would be 0 and the sound's length a division by it.
  if (sound.samplesPerFrame() == 0) return;
  // The rate is taken from the samples a frame really holds, so rounding to whole frames does not
  // show up as a difference in length. For ADPCM at interval 4, 1,040 samples in 1/15 s give
  // 15,600 a second.
  const double perSecond = static_cast<double>(sound.samplesPerFrame()) / frameSeconds;
  const double soundSeconds = static_cast<double>(sound.samples()) / perSecond;
  if (held) {
    Note(o.quiet, "note: one picture, held for the sound's " + Fixed(soundSeconds, 3) + " s (" +
                      GroupedNumber(writer.frames()) + " frames)");
  }
  const uint64_t filmSamples = uint64_t{writer.frames()} * sound.samplesPerFrame();
  // One whole frame is the threshold either way: with 1,040 samples a frame and 150 frames, the
  // film holds 156,000, so notes start at 157,040 and at 154,960. The frame is added to one side
  // or the other because an unsigned difference would wrap below zero.
  if (sound.samples() >= filmSamples + sound.samplesPerFrame()) {
    Note(o.quiet, "note: the sound (" + Fixed(soundSeconds, 3) + " s) is longer than the pictures (" +
                      Fixed(filmSeconds, 3) + " s): its last " + Fixed(soundSeconds - filmSeconds, 3) +
                      " s were cut");
  } else if (sound.samples() + sound.samplesPerFrame() <= filmSamples) {
    Note(o.quiet, "note: the sound (" + Fixed(soundSeconds, 3) + " s) is shorter than the pictures (" +
                      Fixed(filmSeconds, 3) + " s): the last " + Fixed(filmSeconds - soundSeconds, 3) +
                      " s are silence");
  }
}

}  // namespace kinema::tools
