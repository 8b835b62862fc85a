#include "thumbnail/thumbnail.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "batch/batch.h"
#include "reader/film.h"
#include "film/png_file.h"
#include "files/output_place.h"
#include "files/temporary_files.h"
#include "media/media_output.h"
#include "run/messages.h"
#include "run/sanitizer.h"
#include "run/signals.h"
#include "text/numbers.h"
#include "files/paths.h"
#include "options.h"

namespace kinema::tools {

namespace {

// For each output index along one axis of `from` source pixels shrunk to
// `to`: the source pixels it covers and how much of each.
struct Tap {
  int source;
  float weight;
};
std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double begin = i * step, end = (i + 1) * step;
    for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
      if (covered > 0) taps[static_cast<size_t>(i)].push_back({s, static_cast<float>(covered / step)});
    }
  }
  return taps;
}

// Shrinks `picture` to `width` x `height`, each output pixel the mean of the
// source area it covers.
film::RgbImage Shrink(const RgbPicture& picture, int width, int height) {
  const auto across = AreaTaps(picture.width, width);
  const auto down = AreaTaps(picture.height, height);
  std::vector<float> rows(static_cast<size_t>(picture.height) * width * 3);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
    float* out = rows.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      for (const Tap& tap : across[static_cast<size_t>(x)]) {
        for (int c = 0; c < 3; ++c) out[x * 3 + c] += tap.weight * in[tap.source * 3 + c];
      }
    }
  }
  film::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) {
      float sum = 0;
      for (const Tap& tap : down[static_cast<size_t>(y)]) sum += tap.weight * rows[static_cast<size_t>(tap.source) * width * 3 + x];
      image.rgb[static_cast<size_t>(y) * width * 3 + x] = static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
    }
  }
  return image;
}

}  // namespace

void ThumbnailSize(int width, int height, int limit, int& outWidth, int& outHeight) {
  const int longer = std::max(width, height);
  if (longer <= limit) {
    outWidth = width;
    outHeight = height;
    return;
  }
  const double scale = static_cast<double>(limit) / longer;
  outWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, limit);
  outHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, limit);
}

namespace {

// OUT may be written: a new file (or one to replace), or a pipe.
Status CheckOutput(const ThumbnailOptions& o) {
  const bool toStdout = o.out == "-";
  if (toStdout && isatty(STDOUT_FILENO)) return Error::Output("standard output is a terminal: give a file, or a pipe");
  if (!toStdout && PlaceOf(o.out) != OutputPlace::kNothing && !o.overwrite) {
    return Error::Output(o.out + " exists (use --overwrite to replace it)", o.out);
  }
  if (!toStdout && PlaceOf(o.out) == OutputPlace::kDirectory) {
    return Error::Output(o.out + " is a directory: give the PNG file's name", o.out);
  }
  return {};
}

// The poster, or the frame --frame names, as ScreenPixels.
Status ReadPicture(const ThumbnailOptions& o, FilmReader& reader, std::vector<uint8_t>& screen) {
  if (!o.frame.has_value()) return reader.Poster(screen);
  const uint32_t frames = reader.frames().frames();
  if (*o.frame >= frames) {
    return Error::Input("--frame " + std::to_string(*o.frame) + ": " +
                        (frames == 0 ? o.film + " has no frames" : "the film " + FramesOfFilm(frames)));
  }
  return reader.Picture(*o.frame, screen);
}

// The picture as the player's aspect correction shows it, shrunk to fit.
film::RgbImage Thumbnail(const ThumbnailOptions& o, const FilmHeader& h, const std::vector<uint8_t>& screen) {
  RgbPicture shown;
  ScreenPixelsToRgb(screen.data(), PictureWidth(h), PictureHeight(h), true, 1, shown);
  int width = 0, height = 0;
  ThumbnailSize(shown.width, shown.height, o.size, width, height);
  return Shrink(shown, width, height);
}

Status WriteThumbnail(const ThumbnailOptions& o, const film::RgbImage& image) {
  if (o.out == "-") {
    return film::WritePngToDescriptor(STDOUT_FILENO, "standard output", image);
  }
  if (PlaceOf(o.out) == OutputPlace::kOther) {
    // A FIFO or a device is written into as it is, never replaced.
    const int fd = KINEMA_TRY(OpenAsItIs(o.out));
    Status written = film::WritePngToDescriptor(fd, o.out, image);
    if (close(fd) != 0 && written) written = Error::FromErrno(ErrorKind::Output, "cannot write", o.out);
    return written;
  }
  // A link at OUT stays: the file it leads to is replaced.
  const std::string place = PlaceToReplace(o.out);
  const std::string temporary = KINEMA_TRY(TemporaryBeside(place, ".png"));
  if (Status written = film::WritePng(temporary, image); !written) {
    RemoveRegistered(temporary);
    // The reason, told of OUT as given rather than of its temporary name.
    std::string message = written.error().message();
    if (message.rfind(temporary + ": ", 0) == 0) message = o.out + message.substr(temporary.size());
    return Error::Output(message, o.out);
  }
  return PutInPlace(temporary, place);
}

}  // namespace

// A thumbnailer runs on whatever a file manager finds: one thumbnail (the
// thumbnailer's command line) keeps to 1 GiB of address space (where the
// limit is higher and no sanitizer reserves more before main) and to
// kThumbnailSeconds, or KINEMA_THUMBNAIL_SECONDS; a job of many films, which
// a person starts, does not.
constexpr rlim_t kThumbnailAddressSpace = rlim_t{1} << 30;
constexpr unsigned kThumbnailSeconds = 60;

void LimitThumbnailer(const ThumbnailOptions& o) {
  rlimit space {};
  if (!kSanitized && getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur > kThumbnailAddressSpace) {
    space.rlim_cur = kThumbnailAddressSpace;
    setrlimit(RLIMIT_AS, &space);
  }
  unsigned seconds = kThumbnailSeconds;
  if (const char* given = std::getenv("KINEMA_THUMBNAIL_SECONDS"); given != nullptr && std::atoi(given) > 0) {
    seconds = static_cast<unsigned>(std::atoi(given));
  }
  EndAfter(seconds, "kinema-tool: " + o.film + ": no thumbnail within " + std::to_string(seconds) + " s\n");
}

Status RunThumbnail(const ThumbnailOptions& o) {
  KINEMA_TRY(CheckOutput(o));
  FilmReader reader;
  KINEMA_TRY(reader.Open(o.film));
  if (const std::string note = reader.KindNote(); !note.empty()) Note(false, note);
  KINEMA_TRY(reader.CheckReadable());
  std::vector<uint8_t> screen;
  KINEMA_TRY(ReadPicture(o, reader, screen));
  return WriteThumbnail(o, Thumbnail(o, reader.header(), screen));
}

namespace {

// What the command line gives.
ThumbnailOptions given;
std::vector<std::string> films;  // FILM and OUT, or with -o the films
std::string outputs;             // -o: the folder, or name pattern, of many films' thumbnails
unsigned jobs = 0;

const std::vector<OptionRow>& Rows() {
  ThumbnailOptions& o = given;
  static const std::vector<OptionRow> rows = {
      {"FILM", "", "the film, then OUT; with -o, the films (and folders of films, their films in name order)",
       Into(films), {}, ValueKind::kFilm},
      {"OUT", "", "the PNG file to write, or - for standard output", nullptr, {}, ValueKind::kFile},
      {"-o,--output", "DIR",
       "write every film's thumbnail into DIR as NAME.png, NAME the film's name; or a name pattern in which %f is "
       "the film's name, %d its folder's name and %n its number (e.g. 'thumbs/%f-poster.png')",
       Into(outputs), {}, ValueKind::kFolder},
      {"-s,--size", "N", "at most this many pixels a side (default 256; never enlarged)", Into(o.size, CLI::Range(1, 4096))},
      {"-f,--frame", "K", "the frame to show instead of the poster (0 is the first)", Into(o.frame)},
      {"-j,--jobs", "N", "with -o, thumbnails made at once (default: the cores this process may use)",
       Into(jobs, CLI::Range(1, 1024))},
      {"-y,--overwrite", "", "replace OUT if it exists", Flag(o.overwrite)},
  };
  return rows;
}

void AddChecks(CLI::App& command) {
  command.footer(
      "The picture keeps the shape that the player's aspect correction gives it: 1.25 times as wide\n"
      "(128x120 is shown as 160x120), shrunk by area averaging to fit SIZE x SIZE.\n"
      "One thumbnail keeps to 1 GiB of address space and 60 seconds (KINEMA_THUMBNAIL_SECONDS), as a\n"
      "thumbnailer; with -o, a film that fails is told, the others go on, and the failures are listed\n"
      "at the end (exit code 1).\n"
      "Examples:\n"
      "  kinema-tool thumbnail MOVIE.VPK poster.png\n"
      "  kinema-tool thumbnail --size 128 --frame 100 MOVIE.VPK frame100.png\n"
      "  kinema-tool thumbnail films/ -o thumbs/\n"
      "  kinema-tool thumbnail MOVIE.VPK - | display -   (the PNG on standard output)");
}

// Every film of FILM... into the folder (or by the name pattern) of -o.
Status RunMany() {
  const std::vector<std::string> inputs = KINEMA_TRY(ExpandInputs(films));
  const std::vector<BatchItem> items = KINEMA_TRY(NameOutputs(inputs, {outputs, "png"}));
  return RunBatch("thumbnail", items, JobsFor(jobs, items.size()), [](const BatchItem& item) {
    ThumbnailOptions o = given;
    o.film = item.input;
    o.out = item.output;
    return RunThumbnail(o);
  });
}

Status Run() {
  if (!outputs.empty()) return RunMany();
  KINEMA_TRY(TakeFilmAndOut("thumbnail", films, "-o DIR", given.film, given.out));
  KINEMA_TRY(RefuseOutputsOverInputs({given.film}, {given.out}));
  LimitThumbnailer(given);
  return RunThumbnail(given);
}

}  // namespace

Command ThumbnailCommand() {
  return {"thumbnail", "Write a PNG of a film's poster (or of one frame) as the player shows it, for file managers",
          Rows, AddChecks, Run};
}

}  // namespace kinema::tools
