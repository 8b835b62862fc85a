#include "encode/encode.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>

#include "encode/encoding.h"
#include "encode/report.h"
#include "files/paths.h"
#include "media/standard_streams.h"
#include "reader/film.h"
#include "run/cores.h"
#include "run/messages.h"
#include "run/progress.h"
#include "run/signals.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

using film::kMaxFrameSizeCount;

uint64_t ExpectedFrames(const EncodeOptions& o, const PictureSource& source) {
  const uint64_t expected = source.ExpectedPictures();
  if (!o.maxFrames) return expected;
  return expected ? std::min<uint64_t>(expected, *o.maxFrames) : *o.maxFrames;
}

// Every picture of the input (up to --max-frames) with its frame's sound
// into the writer; keeps the picture that --poster names. A single picture
// (a still) with sound is held for as many frames as the sound fills.
Status EncodeFrames(Encoding& job, Progress& progress) {
  const EncodeOptions& o = job.options;
  PictureSource& source = job.source;
  FrameSoundCoder& sound = *job.sound;
  FilmWriter& writer = job.writer;
  std::vector<uint16_t>& poster = job.poster;
  bool& held = job.held;
  const uint32_t limit = job.plan.kind == kVpk ? kMaxFrameSizeCount : UINT32_MAX;
  std::vector<uint8_t> rgb, still, soundBytes;
  held = false;
  for (uint32_t i = 0;; ++i) {
    if (Interrupted()) return Error::Input("interrupted");
    if (o.maxFrames && i >= *o.maxFrames) break;
    if (held) {
      if (i >= sound.framesOfSound()) break;
      rgb = still;
    } else if (Result<bool> next = source.Next(rgb); !next || !*next) {
      if (!next) return next.error();
      if (i != 1 || source.fromFilm() || sound.framesOfSound() <= 1) break;
      held = true;
      rgb = still;
    }
    if (i == 0) still = rgb;
    if (i >= limit) {
      return Error::Input("a VPK film holds at most " + GroupedNumber(kMaxFrameSizeCount) +
                          " frames (its size table); use --max-frames or another kind");
    }
    const std::vector<uint16_t> picture = FilePixelsOfRgb(rgb);
    if (i == o.poster.value_or(0)) poster = picture;
    sound.Code(i, soundBytes);
    KINEMA_TRY(writer.AddFrame(picture, soundBytes));
    progress.Update(std::min<uint64_t>(i + 1, progress.total()));
  }
  if (writer.frames() == 0) return Error::Input(InputName(o.input) + ": gives no pictures");
  return {};
}

// A film input keeps its own poster picture unless --poster names a frame.
Status ChoosePoster(Encoding& job) {
  const EncodeOptions& o = job.options;
  PictureSource& source = job.source;
  std::vector<uint16_t>& poster = job.poster;
  if (source.fromFilm() && !o.poster) {
    std::vector<uint8_t> rgb;
    KINEMA_TRY(source.FilmPoster(rgb));
    poster = FilePixelsOfRgb(rgb);
  }
  if (poster.empty()) {
    return Error::Input("--poster " + std::to_string(o.poster.value_or(0)) + ": the film " +
                        FramesOfFilm(job.writer.frames()));
  }
  job.writer.SetPoster(poster);
  return {};
}

// The player's own header reader on the written film, before it takes its name.
Status CheckWithPlayer(const EncodeOptions& o, const FilmWriter& writer) {
  FilmReader written;
  KINEMA_TRY(written.Open(writer.temporaryPath(), o.out));
  const PlayerVerdict verdict = written.Verdict();
  if (verdict.Playable()) return {};
  return Error::Input(o.out + ": the player could not play the film: " +
                      (verdict.refusal.empty() ? verdict.limits.front() : verdict.refusal));
}

// The header written, the film judged by the player's reader, then put in place.
Status FinishFilm(Encoding& job) {
  KINEMA_TRY(job.writer.Close());
  KINEMA_TRY(CheckWithPlayer(job.options, job.writer));
  return job.writer.Commit();
}

// The input's sound at the rate of the film's kind, brought to its level.
Status TakeSound(Encoding& job) {
  std::vector<float> beyond;
  KINEMA_TRY(ReadSound(job.options, job.source, job.plan, job.samples, beyond));
  job.level = LevelSound(job.options, job.plan, job.samples, beyond);
  return {};
}

// The film's layout, its file begun, and its sound made ready frame by frame.
Status BeginFilm(Encoding& job) {
  KINEMA_TRY(LayoutOf(job.plan, job.layout));
  job.writer.SetCoderThreads(ThreadsOrCores(job.options.threads));
  KINEMA_TRY(job.writer.Begin(job.options.out, job.layout));
  job.sound.emplace(job.layout, job.samples);
  return {};
}

}  // namespace

Status RunEncode(const EncodeOptions& o) {
  Encoding job(o);
  KINEMA_TRY(ChooseKindAndSize(o, job.plan));
  if (Exists(o.out) && !o.overwrite) return Error::Output(o.out + " exists (use --overwrite to replace it)", o.out);
  KINEMA_TRY(ConvertComment(o, job.plan.comment));
  KINEMA_TRY(CheckSoundKind(o.sound));
  KINEMA_TRY(job.source.Open(o, job.plan));
  KINEMA_TRY(CheckSoundFitsInterval(o, job.plan));
  KINEMA_TRY(TakeSound(job));
  KINEMA_TRY(BeginFilm(job));
  Progress progress("encode", ExpectedFrames(o, job.source));
  if (Status made = EncodeFrames(job, progress); !made) return TellNow(made.error());
  if (Status chosen = ChoosePoster(job); !chosen) return TellNow(chosen.error());
  if (Status finished = FinishFilm(job); !finished) return TellNow(finished.error());
  progress.Done();
  TellWhatWasWritten(job);
  TellHowSoundFits(job);
  return {};
}

namespace {

// What the command line gives.
EncodeOptions given;
std::string size;

void AddOptions(CLI::App& command) {
  command.add_option("INPUT", given.input,
                     "the input: a video file, an image, an image sequence pattern, a film (to change its "
                     "kind), or - for a stream on standard input (e.g. NUT or Matroska from ffmpeg)")
      ->required();
  command.add_option("-o,--output", given.out, "the film to write; its extension gives the kind: .VDT .V16 .VPK .SVD .SVX")
      ->required();
  command.add_option("--audio", given.audio,
                     "take the sound from this file (or - for standard input) instead of INPUT (a single "
                     "picture is held for the sound's length)");
  command.add_option("--size", size, "picture size WxH (SVD and SVX only; others are 128x120)");
  command.add_option("--interval", given.interval,
                     "1/60 s from frame to frame, 1-60 (4 = 15 fps; default 4, or a film's own)")
      ->check(CLI::Range(1, 60));
  command.add_option("--comment", given.comment,
                     "the header's comment (UTF-8; stored as Shift-JIS; a film input keeps its own)");
  command.add_option("--poster", given.poster,
                     "the frame shown as the poster picture (default 0; a film input keeps its own poster)");
  command.add_option("--sound", given.sound,
                     "adpcm (15,600 Hz mono), pcm44 (44,100 Hz stereo), pcm33 (33,075 Hz stereo), none, or "
                     "auto (default): adpcm when the input has sound, a film input's own kind")
      ->check(CLI::IsMember({"auto", "adpcm", "pcm44", "pcm33", "none"}));
  command.add_option("--max-frames", given.maxFrames, "stop after this many frames");
  command.add_option("--fit", given.fit,
                     "a picture of another shape: pad = keep its shape with black bars (default), crop = "
                     "keep its shape and cut its edges off, stretch = fill the picture; the shape is the one "
                     "the player's aspect correction shows (128x120 as 4:3); a picture of the film's own size "
                     "is taken pixel for pixel")
      ->check(CLI::IsMember({"stretch", "pad", "crop"}));
  command.add_option("--gain", given.gain,
                     "the sound's gain in dB (e.g. -3); default: lowered so that its loudest peak fits what "
                     "the sound kind holds (ADPCM: the player's 11-bit decoder; PCM: 16 bits); 0 keeps it as "
                     "it is")
      ->check(CLI::Range(-60.0, 60.0));
  command.add_option("--threads", given.threads,
                     "threads for decoding, scaling and coding pictures (default: the cores this process may "
                     "use); the film is the same for any count")
      ->check(CLI::Range(1, 1024));
  command.add_flag("-y,--overwrite", given.overwrite, "replace the film if it exists");
  command.add_flag("-q,--quiet", given.quiet, "print nothing when all goes well");
  command.footer(
      "Examples:\n"
      "  kinema-tool encode clip.mp4 -o CLIP.VPK --comment 'タイトル'\n"
      "  kinema-tool encode frame-%06d.png --audio voice.wav --sound pcm44 --interval 2 -o A.V16\n"
      "  kinema-tool encode still.png --audio song.wav -o SONG.VPK   (the picture for the whole song)\n"
      "  kinema-tool encode clip.mp4 -o WIDE.SVD --size 192x128\n"
      "  kinema-tool encode wide.mp4 -o FULL.VPK --fit crop --gain -3\n"
      "  kinema-tool encode OLD.VDT -o NEW.VPK\n"
      "  ffmpeg -i clip.webm -f nut - | kinema-tool encode - -o CLIP.VPK\n"
      "Standard input is read whole before the film is made (its sound comes before its pictures).");
}

bool ParseSize(const std::string& text, int& width, int& height) {
  std::smatch match;
  static const std::regex pattern(R"((\d{1,5})\s*(?:x|X|\xC3\x97)\s*(\d{1,5}))");
  if (!std::regex_match(text, match, pattern)) return false;
  width = std::stoi(match[1]);
  height = std::stoi(match[2]);
  return true;
}

Status Run() {
  if (given.out == "-") {
    return Error::Usage("-o -: a film cannot go to standard output (its header is finished last); give it a name");
  }
  if (!size.empty()) {
    if (!ParseSize(size, given.width, given.height)) {
      return Error::Usage("--size " + size + ": give the size as WxH, e.g. 160x120");
    }
    given.sizeGiven = true;
  }
  return RunEncode(given);
}

}  // namespace

Command EncodeCommand() {
  return {"encode", "Make a film from any video or image sequence that FFmpeg reads (e.g. clip.mp4, frame-%06d.png)",
          AddOptions, Run};
}

}  // namespace kinema::tools
