/*
 * Exports a film as a sound file, a directory of pictures or a video, and defines the command line
 * that asks for it. The options are parsed into file-scope variables; Run completes them in
 * `given`, then either exports one film or passes a list to RunBatch, where each item works on its
 * own copy. Both ways end in RunExport, which takes one Export job through opening, frame choice,
 * target choice, sound measuring and writing, and stops at the first step that fails.
 */
#include "export/export.h"

#include <csignal>
#include <cstdio>

#include "batch/batch.h"
#include "export/plan.h"
#include "export/writers.h"
#include "media/standard_streams.h"
#include "media/media_output.h"
#include "files/output_place.h"
#include "files/paths.h"
#include "film/player_check.h"
#include "options.h"
#include "run/messages.h"
#include "run/progress.h"

namespace kinema::tools {

Status RunExport(const ExportOptions& o) {
  Export job(o);
  KINEMA_TRY(job.reader.Open(o.film));
  // Told before CheckReadable, so that the note on the film's kind appears even when the film is
  // then refused.
  if (const std::string note = job.reader.KindNote(); !note.empty()) Note(o.quiet, note);
  KINEMA_TRY(job.reader.CheckReadable());
  KINEMA_TRY(ChooseFrames(job));
  // A film cut short is written to its last whole frame, as the player plays
  // it; where it ends is said even to a quiet run.
  if (const FilmHeader& h = job.reader.header(); film::FramesMissing(h)) {
    Note(false, o.film + " " + film::FilmEndsEarlyText(FramesPresent(h), h.frameCount));
  }
  KINEMA_TRY(ChooseTarget(job));
  KINEMA_TRY(MeasureSound(job));
  // Only a placeholder, since a Result must hold something: each case below replaces it before it
  // is read. A failure of the sound-alone form is not handled in its case but leaves through
  // KINEMA_TRY at the end.
  Result<std::string> summary = Error::Output({});
  switch (job.target.form) {
    case ExportTarget::Form::kSound:
      summary = WriteSoundAlone(job);
      break;
    case ExportTarget::Form::kPictures: {
      Progress progress("export", job.frames.count());
      summary = WritePictureDirectory(job, progress);
      // The error is passed to TellNow while `progress` is still in scope, and Done is reached
      // only on success. The video case keeps the same order.
      if (!summary) return TellNow(summary.error());
      progress.Done();
      break;
    }
    case ExportTarget::Form::kVideo: {
      Progress progress("export", job.frames.count());
      // The timing is put into the job before WriteVideo gets it; a failure here ends the export
      // before the video is begun.
      if (const Status timing = ChooseVideoTiming(job); !timing) return TellNow(timing.error());
      summary = WriteVideo(job, progress);
      if (!summary) return TellNow(summary.error());
      progress.Done();
      break;
    }
  }
  Note(o.quiet, KINEMA_TRY(std::move(summary)));
  return {};
}

namespace {

// What the command line gives.
ExportOptions given;
std::vector<std::string> films;  // FILM and OUT, or with -o the films
std::string outputs;             // -o: the folder, or name pattern, of many films' outputs
// 0 means that -j was not given: the option itself accepts only 1 to 1024.
unsigned jobs = 0;
// Kept as text until TakeFrames parses it; empty means that --frames was not given.
std::string range;
std::optional<std::string> from, to;

// The kinds that --format names: on standard output the containers that
// need no seeking back, with -o any kind that OUT names ("png": a folder of
// PNGs a film).
const std::vector<std::string> kFormats = {"mkv", "webm", "nut", "wav", "mp4", "mov", "avi", "gif", "png"};

// Built on the first call and kept, with each row tied to the variable that receives its value.
// The OUT row is tied to nothing: FILM gathers all the positional arguments in `films`, and Run
// separates the output from them later. --threads starts at 1, which leaves 0 in given.threads to
// mean "not given"; RunMany depends on that.
const std::vector<OptionRow>& Rows() {
  static const std::vector<OptionRow> rows = {
      {"FILM", "", "the film, then OUT; with -o, the films (and folders of films, their films in name order)",
       Into(films), {}, ValueKind::kFilm},
      {"OUT", "", "a directory (frame-000000.png ... and sound.wav), a .wav file (sound alone), a video file: .mp4 or "
       ".mov (H.264 + AAC), .mkv or .nut (lossless FFV1 + FLAC), .webm (VP9 + Opus), .avi (MPEG-4 + PCM), .gif (no "
       "sound); or - for standard output (with --format)",
       nullptr, {}, ValueKind::kFile},
      {"-o,--output", "DIR",
       "write every film's output into DIR, named after the film, in the kind --format names; or a name pattern "
       "in which %f is the film's name, %d its folder's name and %n its number (e.g. 'out/%f.mp4', 'out/%d-%f.mp4')",
       Into(outputs), {}, ValueKind::kFolder},
      {"--format", "KIND",
       "the container on standard output (OUT -): mkv or nut (lossless FFV1 + FLAC), webm, or wav (the sound "
       "alone); with -o DIR the kind of every output, as its extension (png: a directory of PNGs)",
       Into(given.format), kFormats},
      {"--from", "A",
       "first frame to write: a frame number (120 or #120) or a time in the film (5s, 5.5, 1:30, 01:02:03.5, "
       "1500ms: the first frame that starts then or later); default 0",
       Into(from)},
      {"--to", "B",
       "last frame to write: a frame number, included, or a time (the last frame that starts before it); default "
       "the last",
       Into(to)},
      {"--frames", "A-B", "A-B, the same as --from A --to B (e.g. 0-99, #0-#99, 0:05-0:10)", Into(range)},
      {"--aspect", "", "widen by 1.25 as the player's aspect correction does", Flag(given.aspect)},
      {"--scale", "N", "enlarge every pixel N times (1-16)", Into(given.scale, CLI::Range(1, 16))},
      {"--rate", "HOW",
       "how a video keeps picture and sound together: board (default) = the frames at the rate the sound board "
       "paces them (ADPCM: 16,537.5 Hz / 1,101 = 15.0204 fps), the sound as played; film = the frames at exactly "
       "60/interval, the sound brought to that rate",
       Into(given.rate), {"board", "film"}},
      {"--chroma", "HOW",
       "a lossy video's colour: 420 (default) = one colour for every 2 x 2 pixels, which every player decodes (an "
       "odd width or height is padded by one); 444 = colour at every pixel (H.264 High 4:4:4, VP9 profile 1: many "
       "players refuse it)",
       Into(given.chroma), {"420", "444"}},
      {"--threads", "N",
       "threads for writing PNGs (default: the cores this process may use, at most 8, shared out among the films "
       "of -o) and for the video encoder (default 1; more may change a video's bytes)",
       Into(given.threads, CLI::Range(1, 1024))},
      {"-j,--jobs", "N", "with -o, films written at once (default: the cores this process may use)",
       Into(jobs, CLI::Range(1, 1024))},
      {"-y,--overwrite", "", "replace OUT if it exists", Flag(given.overwrite)},
      {"-q,--quiet", "", "print nothing when all goes well", Flag(given.quiet)},
  };
  return rows;
}

void AddChecks(CLI::App& command) {
  // TakeFrames depends on this: it returns as soon as it has a range, so a --from or --to beside
  // it would be dropped without a word. --from and --to may still go together. The options must
  // already be registered when this runs, because get_option throws for a name it does not know.
  command.get_option("--frames")->excludes("--from")->excludes("--to");
  command.footer(
      "Pictures come out exactly as the player decodes them, the sound as the sound board plays it\n"
      "(ADPCM at the board's 16,537.5 Hz, written to a .wav as 16,538 Hz; linear PCM at 44,100 or 33,075 Hz).\n"
      "A video's frames and sound end together (see --rate). Every video says the shape of its pixels\n"
      "(5:4 as stored, square with --aspect), so that players show a 128 x 120 film as 4:3.\n"
      "A directory is replaced whole with -y, and only when it holds nothing but frame-NNNNNN.png\n"
      "and sound.wav.\n"
      "Frames and times: a bare number is a frame (120, or #120); a time is written as ffmpeg writes one\n"
      "(5s, 5.5, 1:30, 01:02:03.5) in the film's own timeline, where frame N starts at N x interval/60 s.\n"
      "With -o, several films are written at once; a film that fails is told, the others go on, and the\n"
      "failures are listed at the end (exit code 1).\n"
      "Examples:\n"
      "  kinema-tool export MOVIE.VPK frames/\n"
      "  kinema-tool export MOVIE.VPK movie.mp4 --scale 3 --aspect\n"
      "  kinema-tool export MOVIE.VPK movie.mkv --frames 100-199\n"
      "  kinema-tool export MOVIE.VPK clip.mp4 --from 1:30 --to 1:45\n"
      "  kinema-tool export MOVIE.VPK sound.wav\n"
      "  kinema-tool export films/ -o videos/ --format mp4\n"
      "  kinema-tool export *.VPK -o 'sounds/%f.wav'\n"
      "  kinema-tool export MOVIE.VPK - --format mkv | mpv -\n"
      "  kinema-tool export MOVIE.VPK - --format wav | aplay\n"
      "A reader that stops early (| head) ends the export quietly, as a closed pipe ends other tools.");
}

// The frames as --frames, or --from and --to, give them.
Status TakeFrames() {
  // One string gives both ends, so 100-199 sets given.from and given.to together. These are
  // positions rather than settled frames: no film is open yet, and a time such as 1:30 needs the
  // film's interval to become a frame.
  if (!range.empty()) {
    const auto [first, last] = KINEMA_TRY(ParsePositionRange(range));
    given.from = first;
    given.to = last;
    return {};
  }
  // An end that was not given keeps the default in `given`.
  if (from) {
    given.from = KINEMA_TRY(ParsePosition("--from", *from));
  }
  if (to) {
    given.to = KINEMA_TRY(ParsePosition("--to", *to));
  }
  return {};
}

// --format names the container on standard output, and only there.
Status CheckFormat() {
  if (given.out == "-") {
    if (given.format.empty()) {
      return Error::Usage("OUT -: name the container on standard output with --format mkv, webm, nut or wav");
    }
    // The option's own list also serves -o and so is wider than what standard output takes.
    // StreamContainer is called here only for its error.
    KINEMA_TRY(StreamContainer(given.format));
  } else if (!given.format.empty()) {
    return Error::Usage("--format is for OUT - (standard output); " + given.out + " gets its container from its name");
  }
  return {};
}

// Every film of FILM... into the folder (or by the name pattern) of -o.
Status RunMany() {
  const bool pattern = IsNamePattern(outputs);
  // Exactly one of the two must name the kind. `-o out --format mp4` and `-o 'out/%f.mp4'` pass;
  // neither or both is a usage error, found before any input is looked up.
  if (given.format.empty() && !pattern) {
    return Error::Usage("-o " + outputs + ": name the outputs' kind with --format (e.g. --format mp4), or give a "
                        "name pattern such as -o 'out/%f.mp4'");
  }
  if (!given.format.empty() && pattern) {
    return Error::Usage("-o " + outputs + ": a name pattern gives the outputs' kind by its extension; leave out --format");
  }
  const std::vector<std::string> inputs = KINEMA_TRY(ExpandInputs(films));
  // png is not used as an extension: it is passed on as an empty one, because its output is a
  // folder for each film. A name pattern also comes with an empty format, as its own ending gives
  // the kind.
  const std::vector<BatchItem> items =
      KINEMA_TRY(NameOutputs(inputs, {outputs, given.format == "png" ? "" : given.format}));
  const unsigned many = JobsFor(jobs, items.size());
  ExportOptions each = given;
  // From here the output names carry the kind, and `format` is left to mean standard output alone.
  each.format.clear();
  // `each` is captured by reference, so RunBatch must be finished with it before this function
  // returns. Every call changes only its own copy, which keeps films written at the same time from
  // mixing their names or thread counts.
  return RunBatch("export", items, many, [&each, many](const BatchItem& item) {
    ExportOptions o = each;
    o.film = item.input;
    o.out = item.output;
    // A folder of PNGs is written on threads of its own, and so is a video whose encoder codes the same
    // bytes on any threads; any other video's encoder keeps its one thread.
    const std::string extension = ExtensionOf(o.out);
    // Only a count that was not given is shared out. An explicit one holds for each film, so -j 4
    // --threads 8 allows 8 threads to each of 4 films at once.
    if (o.threads == 0 && (extension.empty() || VideoKindSameOnAnyThreads(extension))) {
      o.threads = ThreadsPerFilm(0, many);
    }
    return RunExport(o);
  });
}

Status Run() {
  // Must come first, because both ways below hand on `given` with its frame positions.
  KINEMA_TRY(TakeFrames());
  if (!outputs.empty()) return RunMany();
  // Fills given.film and given.out, which the two checks after it read, so it cannot move below
  // them. Both checks come before RunExport, so a refused command writes no output.
  KINEMA_TRY(TakeFilmAndOut("export", films, "-o DIR (and --format)", given.film, given.out));
  KINEMA_TRY(RefuseOutputsOverInputs({given.film}, {given.out}));
  KINEMA_TRY(CheckFormat());
  // An export to standard output writes nothing else: a reader that closes
  // the pipe ends it at once and quietly, with 128 + SIGPIPE.
  if (given.out == "-") std::signal(SIGPIPE, SIG_DFL);
  return RunExport(given);
}

}  // namespace

// Rows, AddChecks and Run are handed over uncalled. Run expects the variables that Rows ties to
// the options to be filled by then.
Command ExportCommand() {
  return {"export",
          "Write a film's pictures and sound: a directory of PNGs + sound.wav, a .wav, or a video (" +
              VideoKindList() + ")",
          Rows, AddChecks, Run};
}

}  // namespace kinema::tools
