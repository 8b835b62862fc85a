// build/kinema-tool: info, export, encode and thumbnail for KINEMA's films.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <regex>

#include "commands.h"
#include "run/signals.h"
#include "kinema_version.h"
#include "media/media_output.h"
#include "files/standard_streams.h"
#include "thumbnail/thumbnail.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// "A-B" (both frame numbers, inclusive).
bool ParseRange(const std::string& text, uint32_t& first, uint32_t& last) {
  std::smatch match;
  static const std::regex pattern(R"((\d+)-(\d+))");
  if (!std::regex_match(text, match, pattern)) return false;
  first = static_cast<uint32_t>(std::stoul(match[1]));
  last = static_cast<uint32_t>(std::stoul(match[2]));
  return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  std::smatch match;
  static const std::regex pattern(R"((\d{1,5})\s*(?:x|X|\xC3\x97)\s*(\d{1,5}))");
  if (!std::regex_match(text, match, pattern)) return false;
  width = std::stoi(match[1]);
  height = std::stoi(match[2]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kinema::tools;
  av_log_set_level(AV_LOG_FATAL);  // the tools say what went wrong themselves
  CLI::App app{"kinema-tool: look into, export and make KINEMA films (VDT, V16, VPK, SVD, SVX)"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("kinema-tool ") + kinema::kVersion, "print the version and exit");
  app.footer("Run `kinema-tool COMMAND --help` for the options and examples of each command.\n"
             "- is standard output for export and thumbnail, standard input for encode:\n"
             "  kinema-tool export MOVIE.VPK - --format mkv | mpv -\n"
             "  ffmpeg -i clip.webm -f nut - | kinema-tool encode - -o CLIP.VPK\n"
             "Exit codes: 0 done, 1 failed (the reason on standard error), 2 bad command line,\n"
             "128+N ended by signal N (130 Ctrl-C, 143 SIGTERM); what the run had started is removed.");

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info", "Show a film's header, its frames and sound, and whether the player plays it");
  std::vector<std::string> films;
  infoCommand->add_option("FILM", films, "the films (.VDT .V16 .VPK .SVD .SVX)")->required();
  infoCommand->add_flag("--json", info.json, "print the same as one JSON object, for scripts");
  infoCommand->footer("Examples:\n  kinema-tool info MOVIE.VPK\n  kinema-tool info --json *.VPK   (several films: a JSON array)");

  ExportOptions exportOptions;
  std::string range;
  uint32_t from = 0, to = 0;
  CLI::App* exportCommand = app.add_subcommand(
      "export", "Write a film's pictures and sound: a directory of PNGs + sound.wav, a .wav, or a video (" +
                    VideoKindList() + ")");
  exportCommand->add_option("FILM", exportOptions.film, "the film")->required();
  exportCommand->add_option("OUT", exportOptions.out,
                            "a directory (frame-000000.png ... and sound.wav), a .wav file (sound alone), a video "
                            "file: .mp4 or .mov (H.264 + AAC), .mkv or .nut (lossless FFV1 + FLAC), .webm (VP9 + "
                            "Opus), .avi (MPEG-4 + PCM), .gif (no sound); or - for standard output (with --format)")
      ->required();
  exportCommand->add_option("--format", exportOptions.format,
                            "the container on standard output (OUT -): mkv or nut (lossless FFV1 + FLAC), webm, "
                            "or wav (the sound alone)");
  CLI::Option* fromOption = exportCommand->add_option("--from", from, "first frame to write (default 0)");
  CLI::Option* toOption = exportCommand->add_option("--to", to, "last frame to write, included (default the last)");
  CLI::Option* framesOption = exportCommand->add_option("--frames", range, "frames A-B, both included (e.g. 0-99)");
  framesOption->excludes(fromOption)->excludes(toOption);
  exportCommand->add_flag("--aspect", exportOptions.aspect, "widen by 1.25 as the player's aspect correction does");
  exportCommand->add_option("--scale", exportOptions.scale, "enlarge every pixel N times (1-16)")->check(CLI::Range(1, 16));
  exportCommand->add_option("--rate", exportOptions.rate,
                            "how a video keeps picture and sound together: board (default) = the frames at the "
                            "rate the sound board paces them (ADPCM: 16,537.5 Hz / 1,101 = 15.0204 fps), the sound "
                            "as played; film = the frames at exactly 60/interval, the sound brought to that rate")
      ->check(CLI::IsMember({"film", "board"}));
  exportCommand->add_flag("-y,--overwrite", exportOptions.overwrite, "replace OUT if it exists");
  exportCommand->add_flag("-q,--quiet", exportOptions.quiet, "print nothing when all goes well");
  exportCommand->footer(
      "Pictures come out exactly as the player decodes them, the sound as the sound board plays it\n"
      "(ADPCM at the board's 16,537.5 Hz, written to a .wav as 16,538 Hz; linear PCM at 44,100 or 33,075 Hz).\n"
      "A video's frames and sound end together (see --rate). A directory is replaced whole with -y, and\n"
      "only when it holds nothing but frame-NNNNNN.png and sound.wav.\n"
      "Examples:\n"
      "  kinema-tool export MOVIE.VPK frames/\n"
      "  kinema-tool export MOVIE.VPK movie.mp4 --scale 3 --aspect\n"
      "  kinema-tool export MOVIE.VPK movie.mkv --frames 100-199\n"
      "  kinema-tool export MOVIE.VPK sound.wav\n"
      "  kinema-tool export MOVIE.VPK - --format mkv | mpv -\n"
      "  kinema-tool export MOVIE.VPK - --format wav | aplay\n"
      "A reader that stops early (| head) ends the export quietly, as a closed pipe ends other tools.");

  EncodeOptions encode;
  std::string size;
  CLI::App* encodeCommand = app.add_subcommand(
      "encode", "Make a film from any video or image sequence that FFmpeg reads (e.g. clip.mp4, frame-%06d.png)");
  encodeCommand->add_option("INPUT", encode.input,
                            "the input: a video file, an image, an image sequence pattern, a film (to change its "
                            "kind), or - for a stream on standard input (e.g. NUT or Matroska from ffmpeg)")
      ->required();
  encodeCommand->add_option("-o,--output", encode.out, "the film to write; its extension gives the kind: .VDT .V16 .VPK .SVD .SVX")
      ->required();
  encodeCommand->add_option("--audio", encode.audio,
                            "take the sound from this file (or - for standard input) instead of INPUT (a single "
                            "picture is held for the sound's length)");
  encodeCommand->add_option("--size", size, "picture size WxH (SVD and SVX only; others are 128x120)");
  encodeCommand->add_option("--interval", encode.interval,
                            "1/60 s from frame to frame, 1-60 (4 = 15 fps; default 4, or a film's own)")
      ->check(CLI::Range(1, 60));
  encodeCommand->add_option("--comment", encode.comment,
                            "the header's comment (UTF-8; stored as Shift-JIS; a film input keeps its own)");
  encodeCommand->add_option("--poster", encode.poster,
                            "the frame shown as the poster picture (default 0; a film input keeps its own poster)");
  encodeCommand->add_option("--sound", encode.sound,
                            "adpcm (15,600 Hz mono), pcm44 (44,100 Hz stereo), pcm33 (33,075 Hz stereo), none, or "
                            "auto (default): adpcm when the input has sound, a film input's own kind")
      ->check(CLI::IsMember({"auto", "adpcm", "pcm44", "pcm33", "none"}));
  encodeCommand->add_option("--max-frames", encode.maxFrames, "stop after this many frames");
  encodeCommand->add_option("--fit", encode.fit,
                            "a picture of another shape: pad = keep its shape with black bars (default), crop = "
                            "keep its shape and cut its edges off, stretch = fill the picture; the shape is the one "
                            "the player's aspect correction shows (128x120 as 4:3); a picture of the film's own size "
                            "is taken pixel for pixel")
      ->check(CLI::IsMember({"stretch", "pad", "crop"}));
  encodeCommand->add_option("--gain", encode.gain,
                            "the sound's gain in dB (e.g. -3); default: lowered so that its loudest peak fits what "
                            "the sound kind holds (ADPCM: the player's 11-bit decoder; PCM: 16 bits); 0 keeps it as "
                            "it is")
      ->check(CLI::Range(-60.0, 60.0));
  encodeCommand->add_flag("-y,--overwrite", encode.overwrite, "replace the film if it exists");
  encodeCommand->add_flag("-q,--quiet", encode.quiet, "print nothing when all goes well");
  encodeCommand->footer(
      "Examples:\n"
      "  kinema-tool encode clip.mp4 -o CLIP.VPK --comment 'タイトル'\n"
      "  kinema-tool encode frame-%06d.png --audio voice.wav --sound pcm44 --interval 2 -o A.V16\n"
      "  kinema-tool encode still.png --audio song.wav -o SONG.VPK   (the picture for the whole song)\n"
      "  kinema-tool encode clip.mp4 -o WIDE.SVD --size 192x128\n"
      "  kinema-tool encode wide.mp4 -o FULL.VPK --fit crop --gain -3\n"
      "  kinema-tool encode OLD.VDT -o NEW.VPK\n"
      "  ffmpeg -i clip.webm -f nut - | kinema-tool encode - -o CLIP.VPK\n"
      "Standard input is read whole before the film is made (its sound comes before its pictures).");

  ThumbnailOptions thumbnail;
  CLI::App* thumbnailCommand = AddThumbnailCommand(app, thumbnail);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  CatchInterrupts();

  if (infoCommand->parsed()) {
    int result = 0;
    const bool array = info.json && films.size() > 1;
    if (array) std::fputs("[\n", stdout);
    for (size_t i = 0; i < films.size(); ++i) {
      if (i > 0) std::fputs(array ? ",\n" : "\n", stdout);
      info.film = films[i];
      std::fflush(stdout);
      result = std::max(result, RunInfo(info));
    }
    if (array) std::fputs("]\n", stdout);
    return result;
  }
  if (exportCommand->parsed()) {
    if (!range.empty()) {
      if (!ParseRange(range, from, to)) {
        std::fprintf(stderr, "kinema-tool: --frames %s: give the range as A-B, e.g. 0-99\n", range.c_str());
        return 2;
      }
      exportOptions.from = from;
      exportOptions.to = to;
    } else {
      if (*fromOption) exportOptions.from = from;
      if (*toOption) exportOptions.to = to;
    }
    if (exportOptions.out == "-") {
      std::string muxer, why;
      if (exportOptions.format.empty()) {
        std::fputs("kinema-tool: OUT -: name the container on standard output with --format mkv, webm, nut or wav\n",
                   stderr);
        return 2;
      }
      if (!StreamContainer(exportOptions.format, muxer, why)) {
        std::fprintf(stderr, "kinema-tool: %s\n", why.c_str());
        return 2;
      }
    } else if (!exportOptions.format.empty()) {
      std::fprintf(stderr, "kinema-tool: --format is for OUT - (standard output); %s gets its container from its name\n",
                   exportOptions.out.c_str());
      return 2;
    }
    // An export to standard output writes nothing else: a reader that closes
    // the pipe ends it at once and quietly, with 128 + SIGPIPE.
    if (exportOptions.out == "-") std::signal(SIGPIPE, SIG_DFL);
    return RunExport(exportOptions);
  }
  if (thumbnailCommand->parsed()) return RunThumbnail(thumbnail);
  if (encode.out == "-") {
    std::fputs("kinema-tool: -o -: a film cannot go to standard output (its header is finished last); give it a name\n",
               stderr);
    return 2;
  }
  if (!size.empty()) {
    if (!ParseSize(size, encode.width, encode.height)) {
      std::fprintf(stderr, "kinema-tool: --size %s: give the size as WxH, e.g. 160x120\n", size.c_str());
      return 2;
    }
    encode.sizeGiven = true;
  }
  return RunEncode(encode);
}
