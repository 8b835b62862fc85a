/*
 * Makes films from videos, pictures or other films, and holds the `encode` command around that
 * work. The parser writes into variables at file level; Run checks them and makes one film with
 * RunEncode, or hands a list to RunBatch, which calls RunEncode for each film with its own copy of
 * the options. Inside RunEncode an Encoding carries the plan, source, sound, writer and poster
 * from step to step. The order matters: the plan is settled and the inputs opened before the film
 * is begun, then come the pictures with their sound, the poster, and last the header, the check
 * and the final name.
 */
#include "encode/encode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "encode/encoding.h"
#include "encode/report.h"
#include "film/kinds.h"
#include "files/output_place.h"
#include "files/paths.h"
#include "media/standard_streams.h"
#include "options.h"
#include "reader/film.h"
#include "run/cores.h"
#include "run/messages.h"
#include "run/progress.h"
#include "run/signals.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

using film::kMaxFrameSizeCount;

// An expected count of 0 stands for unknown, and then --max-frames is the best guess. 300 pictures
// with a maximum of 100 give 100, and so does an unknown count with that maximum. The result only
// feeds the progress line; EncodeFrames applies the limit itself.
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
  // Only a VPK film has a size table to overflow; the other kinds are bounded by the counter's own
  // range.
  const uint32_t limit = job.plan.kind == kVpk ? kMaxFrameSizeCount : UINT32_MAX;
  std::vector<uint8_t> rgb;
  std::vector<uint16_t> picture;  // held: the still's, from frame 0
  held = false;
  for (uint32_t i = 0;; ++i) {
    if (Interrupted()) return Error::Input("interrupted");
    // Asking at every frame ends the film soon after the sound fails, rather than after the last
    // picture.
    KINEMA_TRY(sound.Failed());
    if (o.maxFrames && i >= *o.maxFrames) break;
    if (held) {
      // A still whose sound fills 90 frames is written as frames 0 to 89, and the loop ends at 90.
      if (i >= KINEMA_TRY(sound.framesOfSound())) break;
    } else if (!KINEMA_TRY(source.Next(rgb))) {
      // The source has run dry. With i at 1 it gave exactly one picture, which is a still unless
      // it came from a film: a film of one frame stays one frame long.
      if (i != 1 || source.fromFilm()) break;
      // Sound that fits in one frame, or no sound, needs no holding.
      if (KINEMA_TRY(sound.framesOfSound()) <= 1) break;
      held = true;
    }
    // The limit is tested after the tests for the end, so a film of exactly the limit passes and
    // only a further frame is refused.
    if (i >= limit) {
      return Error::Input("a VPK film holds at most " + GroupedNumber(kMaxFrameSizeCount) +
                          " frames (its size table); use --max-frames or another kind");
    }
    // While a still is held, `rgb` has nothing new, and `picture` goes on serving from frame 0.
    if (!held) picture = FilePixelsOfRgb(rgb);
    // The poster has to be copied before the picture is moved into the writer below.
    if (i == o.poster.value_or(0)) poster = picture;
    // Frame 0's picture stays: a still is held from it.
    KINEMA_TRY(writer.AddPicture(held || i == 0 ? picture : std::move(picture)));
    // The sound is told the number of pictures only once they are with the writer.
    sound.Allow(i + 1);
    // Held frames can run past the expected count, so the progress is kept at its total.
    progress.Update(std::min<uint64_t>(i + 1, progress.total()));
  }
  // The true length is known only now: the expected count may have been a guess, and a held still
  // is as long as its sound.
  KINEMA_TRY(sound.Finish(writer.frames()));
  if (writer.frames() == 0) return Error::Input(InputName(o.input) + ": gives no pictures");
  job.level = sound.level();
  return {};
}

// A film input keeps its own poster picture unless --poster names a frame.
Status ChoosePoster(Encoding& job) {
  const EncodeOptions& o = job.options;
  PictureSource& source = job.source;
  std::vector<uint16_t>& poster = job.poster;
  // This replaces the frame 0 picture that EncodeFrames kept by default.
  if (source.fromFilm() && !o.poster) {
    std::vector<uint8_t> rgb;
    KINEMA_TRY(source.FilmPoster(rgb));
    poster = FilePixelsOfRgb(rgb);
  }
  // EncodeFrames leaves the poster empty when the frame named was not reached, for example
  // --poster 500 in a film of 300 frames.
  if (poster.empty()) {
    return Error::Input("--poster " + std::to_string(o.poster.value_or(0)) + ": the film " +
                        FramesOfFilm(job.writer.frames()));
  }
  job.writer.SetPoster(poster);
  return {};
}

// The player's own header reader on the written film, before it takes its name.
Status CheckWithPlayer(const EncodeOptions& o, const FilmWriter& writer) {
  // The reader opens the temporary file, since nothing stands under the final name yet.
  FilmReader written;
  KINEMA_TRY(written.Open(writer.temporaryPath(), o.out));
  const PlayerVerdict verdict = written.Verdict();
  // A film longer than the player counts is made whole: the player plays its first 32,768 frames.
  if (verdict.PlayableAsFarAsItCounts()) return {};
  // Without an outright refusal, the first limit the film breaks is given as the reason.
  return Error::Input(o.out + ": the player could not play the film: " +
                      (verdict.refusal.empty() ? verdict.limits.front() : verdict.refusal));
}

// The header written, the film judged by the player's reader, then put in place.
Status FinishFilm(Encoding& job) {
  // The check needs a finished header, so Close comes first. An error in either step returns
  // before Commit, and a film already at -o stays as it was.
  KINEMA_TRY(job.writer.Close());
  KINEMA_TRY(CheckWithPlayer(job.options, job.writer));
  return job.writer.Commit();
}

// The film's layout, its file begun, and its sound made ready frame by frame.
Status BeginFilm(Encoding& job) {
  // The layout comes first because both the writer and the sound coder are given it. The sound
  // coder also takes the writer, so it is made after Begin; EncodeFrames dereferences job.sound
  // and relies on this having run.
  KINEMA_TRY(LayoutOf(job.plan, job.layout));
  const unsigned threads = ThreadsOrCores(job.options.threads);
  job.writer.SetCoderThreads(threads);
  // A link at -o stays: the file it leads to is replaced.
  KINEMA_TRY(job.writer.Begin(PlaceToReplace(job.options.out), job.layout));
  job.sound.emplace(job.layout, job.options, job.plan, job.soundInput, job.writer, threads);
  return {};
}

}  // namespace

// Makes one film. The checks that need only the options and the output's path come before any
// input is opened, so a wrong option costs no decoding.
Status RunEncode(const EncodeOptions& o) {
  Encoding job(o);
  KINEMA_TRY(ChooseKindAndSize(o, job.plan));
  if (const OutputPlace place = PlaceOf(o.out); place == OutputPlace::kOther || place == OutputPlace::kDirectory) {
    // A film is finished by seeking back to its header: it is made only as a
    // file, and what is there is never replaced.
    return Error::Output(o.out + " is not a regular file: a film is written only as a file (its header is finished "
                                 "last), and a FIFO, a device or a directory is never replaced",
                         o.out);
  }
  // With --overwrite the old film still stays in place until Commit.
  if (Exists(o.out) && !o.overwrite) return Error::Output(o.out + " exists (use --overwrite to replace it)", o.out);
  KINEMA_TRY(ConvertComment(o, job.plan.comment));
  KINEMA_TRY(CheckSoundKind(o.sound));
  // The source is opened before the sound is checked against the interval, because a film input
  // can bring its own interval and sound kind. The sound input takes the opened source, as the
  // sound may come from there.
  KINEMA_TRY(job.source.Open(o, job.plan));
  KINEMA_TRY(CheckSoundFitsInterval(o, job.plan));
  KINEMA_TRY(job.soundInput.Open(o, job.source, job.plan));
  KINEMA_TRY(BeginFilm(job));
  Progress progress("encode", ExpectedFrames(o, job.source));
  // The progress line exists from here on, and the failures of these three steps go through
  // TellNow instead of being returned as they are.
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
// One or more files, folders, patterns or "-", just as typed; RunMany expands the folders.
std::vector<std::string> inputs;
// The text of --size; Run parses it into given.width and given.height and sets given.sizeGiven.
std::string size;
std::string format;  // with -o DIR: the kind of every film
// 0 means not given, and JobsFor then goes by the cores.
unsigned jobs = 0;

// The kinds --format takes: every kind's name in lower case.
const std::vector<std::string> kKinds = [] {
  std::vector<std::string> kinds;
  for (const film::KindRow& row : film::KindRows()) {
    std::string name = row.name;
    // tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    kinds.push_back(name);
  }
  return kinds;
}();

const std::vector<OptionRow>& Rows() {
  // Built at the first call and kept. Into and Flag tie each row to a variable above, so parsing a
  // command line fills `given`, `inputs`, `size`, `format` and `jobs` directly.
  static const std::vector<OptionRow> rows = {
      {"INPUT", "",
       "the input: a video file, an image, an image sequence pattern, a film (to change its kind), or - for a "
       "stream on standard input (e.g. NUT or Matroska from ffmpeg); with -o DIR, several inputs (and folders of "
       "films, their films in name order)",
       Into(inputs), {}, ValueKind::kFile},
      {"-o,--output", "FILM",
       "the film to write; its extension gives the kind: " + film::KindList(film::KindWord::kExtension, " ", " ") +
           "; for several inputs a folder "
       "(with --format) or a name pattern in which %f is the input's name, %d its folder's name and %n its number "
       "(e.g. 'out/%f.VPK')",
       Into(given.out), {}, ValueKind::kFilm},
      {"--format", "KIND",
       "with -o DIR, the kind of every film: " + film::KindList(film::KindWord::kLowerName, ", ", " or ") +
           " (written as NAME.VPK, ...)",
       Into(format), kKinds},
      {"--audio", "FILE",
       "take the sound from this file (or - for standard input) instead of INPUT (a single picture is held for "
       "the sound's length)",
       Into(given.audio), {}, ValueKind::kFile},
      {"--size", "WxH", "picture size WxH (SVD and SVX only; others are 128x120)", Into(size)},
      {"--interval", "N", "1/60 s from frame to frame, 1-60 (4 = 15 fps; default 4, or a film's own)",
       Into(given.interval, CLI::Range(1, 60))},
      {"--comment", "TEXT", "the header's comment (UTF-8; stored as Shift-JIS; a film input keeps its own)",
       Into(given.comment)},
      {"--poster", "N", "the frame shown as the poster picture (default 0; a film input keeps its own poster)",
       Into(given.poster)},
      {"--sound", "KIND",
       "adpcm (15,600 Hz mono), pcm44 (44,100 Hz stereo), pcm33 (33,075 Hz stereo), none, or auto (default): "
       "adpcm when the input has sound, a film input's own kind",
       Into(given.sound), {"auto", "adpcm", "pcm44", "pcm33", "none"}},
      {"--max-frames", "N", "stop after this many frames", Into(given.maxFrames)},
      {"--fit", "HOW",
       "a picture of another shape: pad = keep its shape with black bars (default), crop = keep its shape and cut "
       "its edges off, stretch = fill the picture; the shape is the one the player's aspect correction shows "
       "(128x120 as 4:3); a picture of the film's own size is taken pixel for pixel",
       Into(given.fit), {"pad", "crop", "stretch"}},
      {"--gain", "DB",
       "the sound's gain in dB (e.g. -3); default: lowered so that its loudest peak fits what the sound kind "
       "holds (ADPCM: the player's 11-bit decoder; PCM: 16 bits); 0 keeps it as it is",
       Into(given.gain, CLI::Range(-60.0, 60.0))},
      {"--threads", "N",
       "threads for decoding, scaling and coding the pictures and for coding ADPCM sound (default: the cores this "
       "process may use, shared out among the films of -o DIR); the film is the same for any count",
       Into(given.threads, CLI::Range(1, 1024))},
      {"-j,--jobs", "N", "with several inputs, films made at once (default: the cores this process may use)",
       Into(jobs, CLI::Range(1, 1024))},
      {"-y,--overwrite", "", "replace the film if it exists", Flag(given.overwrite)},
      {"-q,--quiet", "", "print nothing when all goes well", Flag(given.quiet)},
  };
  return rows;
}

void AddChecks(CLI::App& command) {
  // get_option throws for an option the command lacks, so the rows must have been added before
  // this runs.
  command.get_option("--output")->required();
  command.footer(
      "With several inputs (or a folder, or --format), -o names a folder: the films are made several at\n"
      "once; one that fails is told, the others go on, and the failures are listed at the end (exit code 1).\n"
      "Examples:\n"
      "  kinema-tool encode clip.mp4 -o CLIP.VPK --comment 'タイトル'\n"
      "  kinema-tool encode frame-%06d.png --audio voice.wav --sound pcm44 --interval 2 -o A.V16\n"
      "  kinema-tool encode still.png --audio song.wav -o SONG.VPK   (the picture for the whole song)\n"
      "  kinema-tool encode clip.mp4 -o WIDE.SVD --size 192x128\n"
      "  kinema-tool encode wide.mp4 -o FULL.VPK --fit crop --gain -3\n"
      "  kinema-tool encode OLD.VDT -o NEW.VPK\n"
      "  kinema-tool encode old/ -o new/ --format vpk   (every film of old/ as a VPK film)\n"
      "  ffmpeg -i clip.webm -f nut - | kinema-tool encode - -o CLIP.VPK\n"
      "Standard input is read whole before the film is made (its sound comes before its pictures).");
}

bool ParseSize(const std::string& text, int& width, int& height) {
  std::smatch match;
  // At most five digits a side keep stoi from overflowing. The whole text must match: "160 x 120"
  // gives 160 and 120, while "160x" fails and leaves width and height untouched. Whether the kind
  // allows the size is not judged here.
  static const std::regex pattern(R"((\d{1,5})\s*(?:x|X|\xC3\x97)\s*(\d{1,5}))");
  if (!std::regex_match(text, match, pattern)) return false;
  width = std::stoi(match[1]);
  height = std::stoi(match[2]);
  return true;
}

// -o names a folder (or a name pattern) for many films.
bool ManyFilms() {
  // --format alone is enough: a single file with --format vpk still takes -o as a folder. Reading
  // inputs[0] below needs at least one input.
  if (inputs.size() > 1 || !format.empty() || IsNamePattern(given.out)) return true;
  std::error_code code;
  return inputs[0] != "-" && std::filesystem::is_directory(inputs[0], code);
}

// Every input into the folder (or by the name pattern) of -o.
Status RunMany() {
  // The kind must come from exactly one place: --format when -o is a folder, the extension when -o
  // is a pattern. These two tests refuse neither and both.
  if (format.empty() && !IsNamePattern(given.out)) {
    return Error::Usage("-o " + given.out + ": name the films' kind with --format (e.g. --format vpk), or give a "
                        "name pattern such as -o 'out/%f.VPK'");
  }
  if (!format.empty() && IsNamePattern(given.out)) {
    return Error::Usage("-o " + given.out + ": a name pattern gives the films' kind by its extension; leave out --format");
  }
  // Standard input can be read only once, so it cannot serve several films, not even as their
  // common sound.
  if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end() || given.audio == "-") {
    return Error::Usage("- (standard input) is the input of one film; give the inputs of several by name");
  }
  const std::vector<std::string> films = KINEMA_TRY(ExpandInputs(inputs));
  std::string kind = format;
  // "vpk" becomes the extension VPK, from which each film's own run takes its kind. With a name
  // pattern it stays empty and goes unused.
  for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The sound file is passed as a further input so that no film may be written over it.
  const std::vector<BatchItem> items = KINEMA_TRY(NameOutputs(
      films, {given.out, kind}, given.audio.empty() ? std::vector<std::string>{} : std::vector{given.audio}));
  // Counted after folders are expanded: one folder of 12 films allows up to 12 jobs.
  const unsigned many = JobsFor(jobs, items.size());
  return RunBatch("encode", items, many, [many](const BatchItem& item) {
    // A copy for each film, since several threads run this at once and `given` must stay unchanged
    // for the others.
    EncodeOptions o = given;
    o.input = item.input;
    o.out = item.output;
    // Each film codes on threads of its own: the cores are shared out among the films at once.
    o.threads = ThreadsPerFilm(given.threads, many);
    return RunEncode(o);
  });
}

Status Run() {
  // Refused before the choice between one film and many, so it holds for both.
  if (given.out == "-") {
    return Error::Usage("-o -: a film cannot go to standard output (its header is finished last); give it a name");
  }
  if (!size.empty()) {
    if (!ParseSize(size, given.width, given.height)) {
      return Error::Usage("--size " + size + ": give the size as WxH, e.g. 160x120");
    }
    given.sizeGiven = true;
  }
  if (ManyFilms()) return RunMany();
  given.input = inputs[0];
  // Without --audio the input is simply listed twice. The test runs before RunEncode, so
  // --overwrite cannot replace the very file being read.
  KINEMA_TRY(RefuseOutputsOverInputs({given.input, given.audio.empty() ? given.input : given.audio}, {given.out}));
  return RunEncode(given);
}

}  // namespace

Command EncodeCommand() {
  return {"encode", "Make a film from any video or image sequence that FFmpeg reads (e.g. clip.mp4, frame-%06d.png)",
          Rows, AddChecks, Run};
}

}  // namespace kinema::tools
