#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "adpcm_encoder.h"
#include "reader/film.h"
#include "encode/film_writer.h"
#include "encode/frame_sounds.h"
#include "media/media_input.h"
#include "media/media_output.h"
#include "files/paths.h"
#include "files/temporary_files.h"
#include "run/signals.h"
#include "run/progress.h"
#include "files/standard_streams.h"

#include "film/kinds.h"
#include "film/limits.h"
#include "film/sound_rates.h"

namespace kinema::tools {

namespace {

namespace fs = std::filesystem;

using film::kMaxAdpcmAudioBytes;
using film::kMaxCommentBytes;
using film::kMaxFrameSizeCount;
using film::kMaxVideoBytes;
using film::kRawAudioBufferBytes;
using film::kVpkPictureBytes;

// A failure: its one message (none once a signal ends the run: the loops
// stop with "interrupted" and the run ends with the signal's code).
int Fail(const std::string& message) {
  if (!Interrupted()) std::fprintf(stderr, "kinema-tool: %s\n", message.c_str());
  return 1;
}

void Note(bool quiet, const std::string& message) {
  if (!quiet) std::fprintf(stderr, "%s\n", message.c_str());
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A number with thousands separators and `decimals` places.
std::string GroupedFixed(double value, int decimals) {
  const std::string text = Fixed(value, decimals);
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  return GroupedNumber(std::stoull(whole)) + (point == std::string::npos ? "" : text.substr(point));
}

std::string Duration(double seconds) {
  const int64_t millis = std::llround(seconds * 1000);
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(millis / 3600000),
                static_cast<long long>(millis / 60000 % 60), static_cast<long long>(millis / 1000 % 60),
                static_cast<long long>(millis % 1000));
  return text;
}

std::string Rational(uint64_t num, uint64_t den) {
  const uint64_t g = std::gcd(num, den);
  if (g == 0) return "0";
  num /= g;
  den /= g;
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Renames a finished temporary output into place.
bool PutInPlace(const std::string& temporary, const std::string& out, std::string& error) {
  if (std::rename(temporary.c_str(), out.c_str()) != 0) {
    error = out + ": " + std::strerror(errno);
    RemoveRegistered(temporary);
    return false;
  }
  Unregister(temporary);
  return true;
}

// Frames first to last, both included.
struct FrameRange {
  uint32_t first = 0, last = 0;
  uint32_t count() const { return last - first + 1; }
};

// What the board plays for every frame from 0 to `last`, kept from `first` on.
struct FilmSound {
  std::vector<int16_t> samples;  // stereo, interleaved
  int rateHz = 0;
};

bool DecodeSound(FilmReader& reader, const FrameRange& frames, FilmSound& sound, std::string& error) {
  const FilmHeader& h = reader.header();
  const SoundFormat format = SoundOf(h);
  if (!format.present) return true;
  sound.rateHz = static_cast<int>((format.rateMilliHz + 500) / 1000);
  SoundDecoder decoder(h);
  std::vector<uint8_t> bytes;
  std::vector<int16_t> frame;
  // ADPCM carries its state from frame to frame: decode from the start.
  const uint32_t start = h.audioFormat == kAdpcm ? 0 : frames.first;
  for (uint32_t i = start; i <= frames.last; ++i) {
    if (!reader.SoundBytes(i, bytes, error)) return false;
    decoder.Decode(bytes, frame);
    if (i >= frames.first) sound.samples.insert(sound.samples.end(), frame.begin(), frame.end());
  }
  return true;
}

}  // namespace

// ---- info -----------------------------------------------------------------

namespace {

// The VPK size table as `info` reports it: the entries that the film's
// frames use.
struct FrameSizeSummary {
  size_t entries = 0;  // the whole table
  size_t counted = 0;  // those of the film's frames
  uint32_t smallest = 0, largest = 0;
  uint64_t total = 0;
  double mean = 0;
};

// Everything `info` tells of a film, printed as text or as JSON.
struct InfoReport {
  std::string film;  // as the user named it
  FilmHeader header;
  std::string comment;  // UTF-8
  uint32_t framesInFile = 0;
  bool rateKnown = false;  // interval 1 or more
  double seconds = 0;
  SoundFormat sound;
  uint32_t pairsPerFrame = 0;      // 0 without sound
  std::optional<double> boardFps;  // the frames a second that the board's pacing gives
  FrameSizeSummary sizes;          // VPK only
  PlayerVerdict verdict;
};

FrameSizeSummary SummariseFrameSizes(const FilmHeader& h) {
  FrameSizeSummary s;
  s.entries = h.frameSizes.size();
  s.counted = std::min<size_t>(h.frameSizes.size(), h.frameCount);
  for (size_t i = 0; i < s.counted; ++i) {
    s.total += h.frameSizes[i];
    s.smallest = i == 0 ? h.frameSizes[i] : std::min<uint32_t>(s.smallest, h.frameSizes[i]);
    s.largest = std::max<uint32_t>(s.largest, h.frameSizes[i]);
  }
  s.mean = s.counted > 0 ? static_cast<double>(s.total) / static_cast<double>(s.counted) : 0;
  return s;
}

InfoReport ReportOf(const std::string& film, const FilmHeader& h) {
  InfoReport r;
  r.film = film;
  r.header = h;
  r.comment = SjisToUtf8(h.comment);
  r.framesInFile = FramesPresent(h);
  r.rateKnown = h.frameInterval >= 1;
  r.seconds = r.rateKnown ? h.frameCount * h.frameInterval / 60.0 : 0;
  r.sound = SoundOf(h);
  if (r.sound.present) r.pairsPerFrame = PairsPerFrame(h);
  if (r.pairsPerFrame > 0) r.boardFps = r.sound.rateMilliHz / 1000.0 / r.pairsPerFrame;
  r.sizes = SummariseFrameSizes(h);
  r.verdict = JudgeFilm(film, &h);
  return r;
}

// A JSON object of members whose values are JSON text already: on one line,
// or one member a line as `info --json` prints it.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

std::string JsonObject(const JsonMembers& members, bool oneLine) {
  std::string out = oneLine ? "{" : "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += oneLine ? ", " : ",\n";
    out += (oneLine ? "" : "  ") + JsonString(members[i].first) + ": " + members[i].second;
  }
  return out + (oneLine ? "}" : "\n}");
}

std::string JsonArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + JsonString(texts[i]);
  return out + "]";
}

std::string JsonStringOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::string InfoJson(const InfoReport& r) {
  const FilmHeader& h = r.header;
  JsonMembers m = {
      {"file", JsonString(r.film)},
      {"bytes", std::to_string(h.fileBytes)},
      {"kind", JsonString(KindName(h.kind))},
      {"comment", JsonString(r.comment)},
      {"width", std::to_string(PictureWidth(h))},
      {"height", std::to_string(PictureHeight(h))},
      {"videoBytes", std::to_string(h.videoBytes)},
      {"compressionWords", "[" + std::to_string(h.compressionWord1) + ", " + std::to_string(h.compressionWord2) + "]"},
      {"frameCount", std::to_string(h.frameCount)},
      {"framesInFile", std::to_string(r.framesInFile)},
      {"frameInterval", std::to_string(h.frameInterval)},
      {"rate", r.rateKnown ? JsonString(Rational(60, h.frameInterval)) : "null"},
      {"seconds", Fixed(r.seconds, 3)},
      {"audioFormat", std::to_string(h.audioFormat)},
      {"audioBytes", std::to_string(h.audioBytes)},
      {"sound", r.sound.present ? JsonString(r.sound.name) : "null"},
      {"boardRateHz", r.sound.present ? Fixed(r.sound.rateMilliHz / 1000.0, 1) : "null"},
      {"pairsPerFrame", std::to_string(r.pairsPerFrame)},
      {"boardFps", r.boardFps ? Fixed(*r.boardFps, 6) : "null"},
      {"posterOffset", std::to_string(h.posterOffset)},
      {"firstFrameOffset", std::to_string(h.firstFrameOffset)},
  };
  if (h.kind == kVpk) {
    m.emplace_back("vpk", JsonObject({{"entries", std::to_string(r.sizes.entries)},
                                      {"min", std::to_string(r.sizes.smallest)},
                                      {"max", std::to_string(r.sizes.largest)},
                                      {"mean", Fixed(r.sizes.mean, 1)},
                                      {"total", std::to_string(r.sizes.total)}},
                                     true));
  }
  m.emplace_back("playable", r.verdict.Playable() ? "true" : "false");
  m.emplace_back("playerMessage", JsonStringOrNull(r.verdict.refusal));
  m.emplace_back("limits", JsonArray(r.verdict.limits));
  return JsonObject(m, false) + "\n";
}

std::string FramesLine(const InfoReport& r) {
  const FilmHeader& h = r.header;
  std::string t = "  frames    " + GroupedNumber(h.frameCount);
  if (r.framesInFile != h.frameCount) t += " (" + GroupedNumber(r.framesInFile) + " whole in the file)";
  if (!r.rateKnown) return t + ", interval 0: no frame rate\n";
  return t + " at " + Rational(60, h.frameInterval) + " fps (interval " + std::to_string(h.frameInterval) + "/60 s), " +
         Duration(r.seconds) + "\n";
}

std::string SoundLines(const InfoReport& r) {
  const FilmHeader& h = r.header;
  if (!r.sound.present) {
    if (h.audioBytes == 0) return "  sound     none: the player paces the frames by its 1 ms tick\n";
    return "  sound     format " + std::to_string(h.audioFormat) + " (unknown), " +
           Counted(h.audioBytes, "byte", "bytes") + " a frame\n";
  }
  std::string t = "  sound     " + r.sound.name + "; " + Counted(h.audioBytes, "byte", "bytes") +
                  " a frame, played as " + Counted(r.pairsPerFrame, "sample pair", "sample pairs") + " at the board's " +
                  GroupedFixed(r.sound.rateMilliHz / 1000.0, 1) + " Hz\n";
  if (r.boardFps && *r.boardFps > 0) {
    t += "  pacing    one frame a FIFO interrupt: the board plays " + Fixed(*r.boardFps, 3) + " frames a second\n";
  }
  return t;
}

std::string SizeTableLine(const InfoReport& r) {
  const FrameSizeSummary& s = r.sizes;
  std::string t = "  VPK table " + Counted(s.entries, "entry", "entries") + "; frames " + GroupedNumber(s.smallest) +
                  " to " + Counted(s.largest, "byte", "bytes") + ", mean " + GroupedFixed(s.mean, 1) + "; total " +
                  GroupedNumber(s.total) + " bytes";
  const double rawBytes = static_cast<double>(s.counted) * kVpkPictureBytes;
  if (rawBytes > 0) t += " (" + Fixed(100.0 * static_cast<double>(s.total) / rawBytes, 1) + "% of raw pictures)";
  return t + "\n";
}

std::string VerdictLines(const PlayerVerdict& verdict) {
  if (verdict.Playable()) return "  player    plays it\n";
  std::string t = verdict.refusal.empty() ? "  player    opens it, but cannot play it whole\n"
                                          : "  player    refuses it: " + verdict.refusal + "\n";
  for (size_t i = 0; i < verdict.limits.size(); ++i) {
    t += (i == 0 ? "  limits    " : "            ") + verdict.limits[i] + "\n";
  }
  return t;
}

std::string InfoText(const InfoReport& r) {
  const FilmHeader& h = r.header;
  std::string t = r.film + ": " + KindName(h.kind) + " film, " + GroupedNumber(h.fileBytes) + " bytes\n";
  t += "  comment   " + (r.comment.empty() ? std::string("(none)") : r.comment) + "\n";
  t += "  picture   " + std::to_string(PictureWidth(h)) + " x " + std::to_string(PictureHeight(h)) +
       ", 15-bit colour, " + GroupedNumber(PictureBytes(h)) + " bytes" + (h.kind == kVpk ? " decoded" : "") + "\n";
  t += FramesLine(r);
  t += SoundLines(r);
  if (h.kind == kVpk) t += SizeTableLine(r);
  t += "  layout    poster at " + GroupedNumber(h.posterOffset) + ", frame 0 at " + GroupedNumber(h.firstFrameOffset) + "\n";
  return t + VerdictLines(r.verdict);
}

// A film whose header cannot be read: the reason, and what the player says
// of it when it says anything.
int TellUnreadableFilm(const InfoOptions& options, std::string error) {
  const PlayerVerdict said = options.film == "-" ? PlayerVerdict{} : JudgeFilm(options.film, nullptr);
  if (options.json) {
    const JsonMembers m = {{"file", JsonString(options.film)},
                           {"error", JsonString(error)},
                           {"playable", "false"},
                           {"playerMessage", JsonStringOrNull(said.refusal)}};
    std::fputs((JsonObject(m, false) + "\n").c_str(), stdout);
  }
  if (!said.refusal.empty()) error += "\n  the player says: " + said.refusal;
  return Fail(error);
}

}  // namespace

int RunInfo(const InfoOptions& options) {
  FilmHeader header;
  std::string error;
  if (!ReadFilmHeader(options.film, header, error)) return TellUnreadableFilm(options, error);
  const InfoReport report = ReportOf(options.film, header);
  std::fputs((options.json ? InfoJson(report) : InfoText(report)).c_str(), stdout);
  return 0;
}

// ---- export ---------------------------------------------------------------

namespace {

bool ChooseFrames(const ExportOptions& o, const FilmHeader& h, FrameRange& frames, std::string& error) {
  const uint32_t present = FramesPresent(h);
  if (present == 0) {
    error = o.film + ": holds no whole frame";
    return false;
  }
  frames.first = o.from.value_or(0);
  frames.last = o.to.value_or(present - 1);
  const std::string range = std::to_string(frames.first) + "-" + std::to_string(frames.last);
  if (frames.first > frames.last) {
    error = "frames " + range + ": the first comes after the last (give " + std::to_string(frames.last) + "-" +
            std::to_string(frames.first) + ")";
    return false;
  }
  if (frames.last >= present) {
    error = (frames.first == frames.last ? "frame " + std::to_string(frames.first) + " is"
                                         : "frames " + range + " are") +
            " not in the film (it " + FramesOfFilm(present) + ")";
    return false;
  }
  return true;
}

// What OUT names: the sound alone, a directory of pictures, or a video.
struct ExportTarget {
  enum class Form { kSound, kPictures, kVideo } form = Form::kVideo;
  std::string path;   // a directory without its trailing slashes; "-" for standard output
  std::string extension;  // standard output: the container, as the extension of a file of that kind
};

// The names export writes into a picture directory: frame-NNNNNN.png (six
// digits or more) and sound.wav.
bool WrittenByExport(const std::string& name) {
  if (name == "sound.wav") return true;
  if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0) {
    return false;
  }
  return std::all_of(name.begin() + 6, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

// A picture directory that exists is replaced only with --overwrite, and
// only when it holds nothing but what export writes.
bool CheckPictureDirectory(const ExportOptions& o, const std::string& out, std::string& error) {
  struct stat st {};
  if (lstat(out.c_str(), &st) != 0) return true;
  if (S_ISLNK(st.st_mode)) {
    // Replacing it whole would replace the link, not what it leads to.
    error = out + " is a symbolic link: give the directory it leads to, or a new one";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = out + " exists and is not a directory (give a new or empty directory for the pictures)";
    return false;
  }
  std::error_code code;
  bool empty = true;
  for (const auto& entry : fs::directory_iterator(out, code)) {
    const std::string name = entry.path().filename().string();
    if (!WrittenByExport(name) || !entry.is_regular_file()) {
      error = out + " holds " + name + ", which export does not write; give a new or empty directory";
      return false;
    }
    empty = false;
  }
  if (code) {
    error = out + ": " + code.message();
    return false;
  }
  if (!empty && !o.overwrite) {
    error = out + " exists (use --overwrite to replace it)";
    return false;
  }
  return true;
}

bool ChooseTarget(const ExportOptions& o, ExportTarget& target, std::string& error) {
  if (o.scale < 1 || o.scale > 16) {
    error = "--scale must be 1 to 16";
    return false;
  }
  if (o.out == "-") {
    // Standard output: a stream in the container that --format names.
    std::string extension;
    if (!StreamContainer(o.format, extension, error)) return false;
    if (isatty(STDOUT_FILENO) == 1) {
      error = "standard output is a terminal: give a file, or a pipe (e.g. | mpv -)";
      return false;
    }
    target.path = "-";
    target.form = o.format == "wav" ? ExportTarget::Form::kSound : ExportTarget::Form::kVideo;
    target.extension = extension;
    return true;
  }
  const std::string extension = ExtensionOf(o.out);
  for (const char* image : {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "ppm"}) {
    if (extension == image) {
      error = o.out + ": for one picture a frame, give a directory (e.g. frames/); it gets frame-000000.png, ...";
      return false;
    }
  }
  const bool directory = extension.empty() || o.out.back() == '/' || fs::is_directory(o.out);
  target.path = o.out;
  while (directory && target.path.size() > 1 && target.path.back() == '/') target.path.pop_back();
  target.form = extension == "wav" ? ExportTarget::Form::kSound
                : directory        ? ExportTarget::Form::kPictures
                                   : ExportTarget::Form::kVideo;
  const std::string& out = target.path;
  if (target.form == ExportTarget::Form::kVideo && *VideoKindName(extension) == '\0') {
    error = o.out + ": export writes a directory of PNGs, .wav, or a video: " + VideoKindList();
    return false;
  }
  if (target.form == ExportTarget::Form::kPictures) return CheckPictureDirectory(o, out, error);
  if (Exists(out) && !o.overwrite) {
    error = out + " exists (use --overwrite to replace it)";
    return false;
  }
  return true;
}

bool WriteSoundAlone(const ExportOptions& o, const FilmHeader& h, const std::string& out, const FilmSound& sound,
                     std::string& summary, std::string& error) {
  if (sound.rateHz == 0) {
    error = o.film + ": has no sound to export";
    return false;
  }
  if (out == "-") {
    if (!WriteWavStream(STDOUT_FILENO, sound.rateHz, sound.samples, error)) return false;
  } else {
    const std::string temporary = TemporaryBeside(out, "", error);
    if (temporary.empty()) return false;
    if (!WriteWav(temporary, sound.rateHz, sound.samples, error)) {
      RemoveRegistered(temporary);
      error = out + ": cannot write the sound";
      return false;
    }
    if (!PutInPlace(temporary, out, error)) return false;
  }
  summary = "wrote " + OutputName(out) + ": " + Counted(sound.samples.size() / 2, "sample pair", "sample pairs") +
            ", 16-bit stereo at " +
            GroupedNumber(static_cast<uint64_t>(sound.rateHz)) + " Hz" +
            (h.audioFormat == kAdpcm ? " (the board's " + GroupedFixed(film::kAdpcmBoardMilliHz / 1000.0, 1) +
                                           " Hz, rounded; ADPCM as the player decodes it)"
                                     : "");
  return true;
}

// Removes an old picture directory that was swapped out: only the files
// export writes, then the directory if that empties it.
void RemoveOldPictures(const std::string& old, const std::string& out) {
  std::error_code code;
  for (const auto& entry : fs::directory_iterator(old, code)) {
    if (WrittenByExport(entry.path().filename().string())) fs::remove(entry.path(), code);
  }
  if (!fs::remove(old, code) || code) {
    std::fprintf(stderr, "kinema-tool: note: the old %s is kept as %s: it holds files that export did not write\n",
                 out.c_str(), old.c_str());
  }
}

// Puts the finished directory `temporary` in place as `out`: renamed, or
// swapped with the old directory at once, which then goes.
bool PutDirectoryInPlace(const std::string& temporary, const std::string& out, std::string& error) {
  if (!fs::exists(fs::symlink_status(out))) return PutInPlace(temporary, out, error);
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) == 0) {
    Unregister(temporary);
    RemoveOldPictures(temporary, out);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    error = out + ": cannot replace: " + std::strerror(errno);
    return false;
  }
  // A file system that cannot swap: the old directory steps aside first.
  std::string old = out + ".oldXXXXXX";
  if (mkdtemp(old.data()) == nullptr || std::rename(out.c_str(), old.c_str()) != 0) {
    error = out + ": cannot replace: " + std::strerror(errno);
    if (!old.empty()) rmdir(old.c_str());
    return false;
  }
  if (!PutInPlace(temporary, out, error)) {
    std::rename(old.c_str(), out.c_str());
    return false;
  }
  RemoveOldPictures(old, out);
  return true;
}

// frame-000000.png, ... and sound.wav, written into a temporary directory
// beside OUT that then takes OUT's place whole.
bool WritePictureDirectory(const ExportOptions& o, FilmReader& reader, const FrameRange& frames,
                           const std::string& out, const FilmSound& sound, Progress& progress, std::string& summary,
                           std::string& error) {
  const FilmHeader& h = reader.header();
  const int width = PictureWidth(h), height = PictureHeight(h);
  const std::string temporary = CreateTemporaryDirectory(out + ".part", out, error);
  if (temporary.empty()) return false;
  auto abandon = [&] {
    RemoveRegistered(temporary);
    // The message names the output as the user gave it, not the temporary one.
    for (size_t at; (at = error.find(temporary)) != std::string::npos;) error.replace(at, temporary.size(), out);
    return false;
  };
  {
    PngWriterPool pool;
    std::vector<uint8_t> screen;
    RgbPicture picture;
    for (uint32_t i = frames.first; i <= frames.last; ++i) {
      if (Interrupted() || pool.Failed() || !reader.Picture(i, screen, error)) {
        std::string failure;
        if (!pool.Finish(failure)) error = failure;
        if (Interrupted()) error = "interrupted";
        return abandon();
      }
      ScreenPixelsToRgb(screen.data(), width, height, o.aspect, o.scale, picture);
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06u.png", i);
      pool.Add(temporary + name, std::move(picture));
      progress.Update(i - frames.first + 1);
    }
    if (!pool.Finish(error)) return abandon();
  }
  if (sound.rateHz != 0 && !WriteWav(temporary + "/sound.wav", sound.rateHz, sound.samples, error)) return abandon();
  if (!PutDirectoryInPlace(temporary, out, error)) return abandon();
  summary = "wrote " + out + ": " + Counted(frames.count(), "PNG picture", "PNG pictures") + " of " +
            std::to_string(OutputWidth(width, o.aspect, o.scale)) + " x " + std::to_string(height * o.scale) +
            (sound.rateHz ? ", sound.wav at " + GroupedNumber(static_cast<uint64_t>(sound.rateHz)) + " Hz" : "");
  return true;
}

// How a video's pictures and sound keep together: the frames a second and
// the sound's sample pairs a second, both exact. `board` (the default): the
// frames at the rate the sound board paces them (one frame's sound a FIFO
// interrupt), the sound at the board's rate; `film`: the frames at exactly
// 60 / interval and the sound brought to that rate (each frame's sound
// lasting one frame). Either way the frames and the sound end together.
struct VideoTiming {
  int num = 60, den = 1;                   // frames a second
  int64_t soundNum = 0, soundDen = 1;      // sample pairs a second; 0 without sound
};

bool ChooseVideoTiming(const ExportOptions& o, const FilmHeader& h, const FilmSound& sound, VideoTiming& timing,
                       std::string& error) {
  if (o.rate != "film" && o.rate != "board") {
    error = "--rate must be board or film";
    return false;
  }
  const uint64_t pairs = sound.rateHz ? PairsPerFrame(h) : 0;
  const bool board = o.rate == "board" && pairs > 0;
  if (!board && (h.frameInterval < film::kMinFrameInterval || h.frameInterval > film::kMaxFrameInterval)) {
    error = o.film + ": frame interval " + std::to_string(h.frameInterval) +
            " gives no frame rate for a video (PNG frames and WAV work)";
    return false;
  }
  auto reduced = [](uint64_t num, uint64_t den, int64_t& n, int64_t& d) {
    const uint64_t g = std::gcd(num, den);
    n = static_cast<int64_t>(num / g);
    d = static_cast<int64_t>(den / g);
  };
  int64_t n = 0, d = 1;
  if (board) {
    const uint64_t milliHz = SoundOf(h).rateMilliHz;
    reduced(milliHz, pairs * 1000, n, d);
    timing.num = static_cast<int>(n);
    timing.den = static_cast<int>(d);
    reduced(milliHz, 1000, timing.soundNum, timing.soundDen);
    return true;
  }
  reduced(60, h.frameInterval, n, d);
  timing.num = static_cast<int>(n);
  timing.den = static_cast<int>(d);
  if (pairs > 0) reduced(pairs * 60, h.frameInterval, timing.soundNum, timing.soundDen);
  return true;
}

// A video file written under a temporary name, renamed into place when whole.
// Standard output (`out` "-") gets the stream as it is made.
bool WriteVideo(const ExportOptions& o, FilmReader& reader, const FrameRange& frames, const ExportTarget& target,
                const FilmSound& sound, const VideoTiming& timing, Progress& progress, std::string& summary,
                std::string& error) {
  const FilmHeader& h = reader.header();
  const int width = PictureWidth(h), height = PictureHeight(h);
  const std::string& out = target.path;
  const bool toStdout = out == "-";
  const std::string temporary = toStdout ? "pipe:1" : TemporaryBeside(out, "", error);
  if (temporary.empty()) return false;
  VideoWriter video;
  auto abandon = [&] {
    if (!toStdout) RemoveRegistered(temporary);
    return false;
  };
  if (!video.Open(temporary, OutputName(out), OutputWidth(width, o.aspect, 1) * o.scale, height * o.scale, timing.num,
                  timing.den, timing.soundNum, timing.soundDen, error, target.extension)) {
    return abandon();
  }
  const size_t pairsPerFrame = timing.soundNum ? PairsPerFrame(h) : 0;
  std::vector<uint8_t> screen;
  RgbPicture picture;
  std::vector<int16_t> slice;
  for (uint32_t i = frames.first; i <= frames.last; ++i) {
    if (Interrupted()) {
      error = "interrupted";
      return abandon();
    }
    if (!reader.Picture(i, screen, error)) return abandon();
    ScreenPixelsToRgb(screen.data(), width, height, o.aspect, o.scale, picture);
    if (!video.AddPicture(picture, error)) return abandon();
    if (pairsPerFrame) {
      const size_t begin = (i - frames.first) * pairsPerFrame * 2;
      slice.assign(sound.samples.begin() + static_cast<ptrdiff_t>(std::min(begin, sound.samples.size())),
                   sound.samples.begin() + static_cast<ptrdiff_t>(std::min(begin + pairsPerFrame * 2, sound.samples.size())));
      if (!video.AddSound(slice, error)) return abandon();
    }
    progress.Update(i - frames.first + 1);
  }
  if (!video.Finish(error)) return abandon();
  if (!toStdout && !PutInPlace(temporary, out, error)) return false;
  summary = "wrote " + OutputName(out) + ": " + Counted(frames.count(), "frame", "frames") + " at " +
            Rational(static_cast<uint64_t>(timing.num), static_cast<uint64_t>(timing.den)) + " fps (" +
            Fixed(static_cast<double>(timing.num) / timing.den, 4) + "), " + video.description();
  return true;
}

}  // namespace

int RunExport(const ExportOptions& o) {
  FilmReader reader;
  FrameRange frames;
  ExportTarget target;
  FilmSound sound;
  std::string error, summary;
  if (!reader.Open(o.film, error)) return Fail(error);
  if (!ChooseFrames(o, reader.header(), frames, error)) return Fail(error);
  if (!ChooseTarget(o, target, error)) return Fail(error);
  if (!DecodeSound(reader, frames, sound, error)) return Fail(error);
  switch (target.form) {
    case ExportTarget::Form::kSound:
      if (!WriteSoundAlone(o, reader.header(), target.path, sound, summary, error)) return Fail(error);
      break;
    case ExportTarget::Form::kPictures: {
      Progress progress("export", frames.count());
      if (!WritePictureDirectory(o, reader, frames, target.path, sound, progress, summary, error)) return Fail(error);
      progress.Done();
      break;
    }
    case ExportTarget::Form::kVideo: {
      Progress progress("export", frames.count());
      VideoTiming timing;
      if (!ChooseVideoTiming(o, reader.header(), sound, timing, error)) return Fail(error);
      if (!WriteVideo(o, reader, frames, target, sound, timing, progress, summary, error)) return Fail(error);
      progress.Done();
      break;
    }
  }
  Note(o.quiet, summary);
  return 0;
}

// ---- encode ---------------------------------------------------------------

namespace {

constexpr int kAdpcmRecordedHz = film::kAdpcmRecordedHz;  // what an ADPCM film's codes were recorded at
constexpr int kPcm33075Hz = film::kPcm33075Hz, kPcm44100Hz = film::kPcm44100Hz;
constexpr int kSivWidth = film::kVpkPictureWidth, kSivHeight = film::kVpkPictureHeight;  // every VDT, V16 and VPK picture
// An SVD or SVX picture at most fills the 640 x 400 screen; one not 120 lines
// high is drawn in bands of 16 lines.
constexpr int kScreenWidth = film::kLargestScreenWidth, kScreenHeight = film::kLowScreenHeight;
using film::kBandLines;
constexpr int kMinInterval = film::kMinFrameInterval, kMaxInterval = film::kMaxFrameInterval;  // 1/60 s

uint32_t BytesPerFrame(const std::string& sound, int interval) {
  // Codes two a byte, pairs of 16-bit samples four bytes; 60 intervals a second.
  static_assert(kAdpcmRecordedHz % 120 == 0 && kPcm44100Hz % 60 == 0);
  if (sound == "adpcm") return kAdpcmRecordedHz / 120 * static_cast<uint32_t>(interval);
  if (sound == "pcm44") return kPcm44100Hz / 60 * 4 * static_cast<uint32_t>(interval);
  if (sound == "pcm33") return static_cast<uint32_t>(std::lround(double{kPcm33075Hz} * interval / 60.0)) * 4;
  return 0;
}

}  // namespace

uint32_t AudioBytesPerFrame(const std::string& sound, int interval, std::string& why) {
  const uint32_t bytes = BytesPerFrame(sound, interval);
  const uint32_t limit = sound == "adpcm" ? kMaxAdpcmAudioBytes : static_cast<uint32_t>(kRawAudioBufferBytes);
  if (bytes <= limit) return bytes;
  int most = 0;
  while (most < kMaxInterval && BytesPerFrame(sound, most + 1) <= limit) ++most;
  why = sound + " sound at interval " + std::to_string(interval) + " needs " + GroupedNumber(bytes) +
        " bytes a frame; the player holds at most " + GroupedNumber(limit) + " (use --interval " + std::to_string(most) +
        " or less)";
  return 0;
}

namespace {

// The film to write, as the command line and then the input give it.
struct FilmPlan {
  uint16_t kind = 0;
  int width = kSivWidth, height = kSivHeight;
  int interval = 4;       // 1/60 s
  std::string comment;    // Shift-JIS
  std::string soundKind;  // auto, adpcm, pcm44, pcm33 or none; no longer auto once the sound is read
};

bool ChooseKindAndSize(const EncodeOptions& o, FilmPlan& plan, std::string& error) {
  plan.kind = KindOfPath(o.out);
  if (plan.kind == 0) {
    error = o.out + ": the film's name must end in " + FilmExtensions();
    return false;
  }
  if (o.interval && (*o.interval < kMinInterval || *o.interval > kMaxInterval)) {
    error = "--interval must be " + std::to_string(kMinInterval) + " to " + std::to_string(kMaxInterval) +
            " (1/60 s from frame to frame)";
    return false;
  }
  plan.interval = o.interval.value_or(4);
  const std::string size = "--size " + std::to_string(o.width) + "x" + std::to_string(o.height);
  const bool sjv = plan.kind == kSvd || plan.kind == kSvx;
  if (!sjv) {
    if (o.sizeGiven && (o.width != kSivWidth || o.height != kSivHeight)) {
      error = std::string(KindName(plan.kind)) + " pictures are always " + std::to_string(kSivWidth) + " x " +
              std::to_string(kSivHeight) + "; " + size +
              " needs an SVD or SVX film";
      return false;
    }
    return true;
  }
  const int64_t bytes = int64_t{o.width} * o.height * 2;
  if (o.width < 2 || o.height < 1 || o.width % 2 != 0 || o.width > kScreenWidth || o.height > kScreenHeight ||
      bytes > kMaxVideoBytes) {
    error = size + " does not fit the player: the width must be even, the picture at most " +
            std::to_string(kScreenWidth) + " x " + std::to_string(kScreenHeight) + " and below " +
            GroupedNumber(kMaxVideoBytes + uint64_t{1}) + " bytes (e.g. 160x120, 192x128, 176x176)";
    return false;
  }
  if (o.height != film::kWholePictureHeight && o.height % kBandLines != 0) {
    error = size + ": the player draws such pictures in bands of " + std::to_string(kBandLines) +
            " lines, so the height must be " + std::to_string(film::kWholePictureHeight) + " or a multiple of " +
            std::to_string(kBandLines);
    return false;
  }
  plan.width = o.width;
  plan.height = o.height;
  return true;
}

// --comment as the header stores it: one line of Shift-JIS that the player holds.
bool ConvertComment(const EncodeOptions& o, std::string& comment, std::string& error) {
  if (!o.comment) return true;
  if (o.comment->find('\n') != std::string::npos) {
    error = "--comment must be one line";
    return false;
  }
  if (!Utf8ToSjis(*o.comment, comment)) {
    error = "--comment has characters that Shift-JIS cannot hold";
    return false;
  }
  if (comment.size() > kMaxCommentBytes) {
    error = "--comment is " + GroupedNumber(comment.size()) + " bytes in Shift-JIS; the player holds " +
            GroupedNumber(kMaxCommentBytes);
    return false;
  }
  return true;
}

bool CheckSoundKind(const std::string& sound, std::string& error) {
  for (const char* known : {"auto", "none", "adpcm", "pcm44", "pcm33"}) {
    if (sound == known) return true;
  }
  error = "--sound must be adpcm, pcm44, pcm33 or none";
  return false;
}

// The 5:5:5 FilePixels of an 8-bit RGB picture.
std::vector<uint16_t> FilePixelsOfRgb(const std::vector<uint8_t>& rgb) {
  std::vector<uint16_t> picture(rgb.size() / 3);
  for (size_t p = 0; p < picture.size(); ++p) picture[p] = FilePixelOfRgb(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
  return picture;
}

// Where the pictures come from: a film, its frames one for one, or anything
// FFmpeg reads, at the film's rate.
class PictureSource {
 public:
  // A film input gives the plan its rate (unless --interval says otherwise)
  // and its comment (unless --comment does).
  bool Open(const EncodeOptions& o, FilmPlan& plan, std::string& error) {
    fromFilm_ = KindOfPath(o.input) != 0;
    width_ = plan.width;
    height_ = plan.height;
    if (!fromFilm_) {
      if (!video_.Open(o.input, 60, plan.interval, error)) return false;
      if (o.fit != "stretch") {
        // The player's aspect correction shows the picture 1.25 times as wide.
        video_.SetFit(o.fit == "pad" ? VideoSource::Fit::Pad : VideoSource::Fit::Crop, 1.25 * width_ / height_);
      }
      return true;
    }
    if (!film_.Open(o.input, error)) return false;
    const FilmHeader& in = film_.header();
    if (PictureWidth(in) != width_ || PictureHeight(in) != height_) {
      error = o.input + ": its pictures are " + std::to_string(PictureWidth(in)) + " x " +
              std::to_string(PictureHeight(in)) + ", the film's " + std::to_string(width_) + " x " +
              std::to_string(height_) + " (export it to PNG frames and encode those to change the size)";
      return false;
    }
    if (!o.interval && in.frameInterval >= 1 && in.frameInterval <= 60) plan.interval = static_cast<int>(in.frameInterval);
    if (!o.comment) plan.comment = in.comment.substr(0, kMaxCommentBytes);
    return true;
  }

  bool fromFilm() const { return fromFilm_; }
  FilmReader& film() { return film_; }

  // Pictures the input should give; 0 when it does not say.
  uint64_t ExpectedPictures() const {
    return fromFilm_ ? FramesPresent(film_.header()) : video_.EstimatedPictures();
  }

  // The next picture in 8-bit RGB: false at the end (`error` left empty) or
  // on a failure.
  bool Next(std::vector<uint8_t>& rgb, std::string& error) {
    if (!fromFilm_) return video_.Next(width_, height_, rgb, error);
    if (nextFrame_ >= FramesPresent(film_.header())) return false;
    if (!film_.Picture(nextFrame_++, screen_, error)) return false;
    rgb = RgbOfScreen();
    return true;
  }

  // A film input's own poster picture in 8-bit RGB.
  bool FilmPoster(std::vector<uint8_t>& rgb, std::string& error) {
    if (!film_.Poster(screen_, error)) return false;
    rgb = RgbOfScreen();
    return true;
  }

 private:
  std::vector<uint8_t> RgbOfScreen() const {
    RgbPicture converted;
    ScreenPixelsToRgb(screen_.data(), width_, height_, false, 1, converted);
    return std::move(converted.rgb);
  }

  bool fromFilm_ = false;
  int width_ = kSivWidth, height_ = kSivHeight;
  FilmReader film_;
  VideoSource video_;
  uint32_t nextFrame_ = 0;
  std::vector<uint8_t> screen_;
};

// A sound kind that --sound names must fit a frame at the film's interval.
bool CheckSoundFitsInterval(const EncodeOptions& o, const FilmPlan& plan, std::string& error) {
  return o.sound == "auto" || o.sound == "none" || AudioBytesPerFrame(o.sound, plan.interval, error) != 0;
}

// A film's sound as it was recorded: ADPCM decoded by the player's decoder
// without the samples that the board repeats (15,600 Hz mono), linear PCM
// as stored; then brought to `rate` and `channels`.
bool FilmSoundAsRecorded(FilmReader& reader, int rate, int channels, std::vector<int16_t>& samples, bool& found,
                         std::string& error) {
  const FilmHeader& h = reader.header();
  const SoundFormat format = SoundOf(h);
  found = format.present;
  if (!found) return true;
  SoundDecoder decoder(h);
  std::vector<uint8_t> bytes;
  std::vector<int16_t> frame, recorded;
  const bool adpcm = h.audioFormat == kAdpcm;
  for (uint32_t i = 0; i < FramesPresent(h); ++i) {
    if (!reader.SoundBytes(i, bytes, error)) return false;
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
  return ResampleSound(recorded, recordedRate, adpcm ? 1 : 2, rate, channels, samples, error);
}

// The film's sound from the input (or --audio) at the rate of its kind; a
// film input keeps its kind of sound, and `auto` becomes adpcm, or none for
// an input without sound. Floating-point sound beyond full scale also comes
// as it is, in `beyond`.
bool ReadSound(const EncodeOptions& o, PictureSource& source, FilmPlan& plan, std::vector<int16_t>& samples,
               std::vector<float>& beyond, std::string& error) {
  plan.soundKind = o.sound;
  if (source.fromFilm() && plan.soundKind == "auto" && o.audio.empty()) {
    const FilmHeader& in = source.film().header();
    if (!SoundOf(in).present) plan.soundKind = "none";
    else plan.soundKind = in.audioFormat == kPcm44100 ? "pcm44" : in.audioFormat == kPcm33075 ? "pcm33" : "adpcm";
  }
  if (plan.soundKind == "none") return true;
  const std::string soundPath = o.audio.empty() ? o.input : o.audio;
  const bool adpcm = plan.soundKind == "adpcm" || plan.soundKind == "auto";
  const int rate = adpcm ? kAdpcmRecordedHz : plan.soundKind == "pcm33" ? kPcm33075Hz : kPcm44100Hz;
  bool found = false;
  if (source.fromFilm() && o.audio.empty()) {
    if (!FilmSoundAsRecorded(source.film(), rate, adpcm ? 1 : 2, samples, found, error)) return false;
  } else if (!ReadAllSound(soundPath, rate, adpcm ? 1 : 2, samples, found, error, &beyond)) {
    return false;
  }
  if (!found && !o.audio.empty()) {
    error = InputName(o.audio) + ": has no sound";
    return false;
  }
  if (plan.soundKind == "auto") plan.soundKind = found ? "adpcm" : "none";
  else if (!found) Note(o.quiet, "note: " + InputName(soundPath) + " has no sound; the film's sound is silence");
  return true;
}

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

bool LayoutOf(const FilmPlan& plan, FilmLayout& layout, std::string& error) {
  layout.kind = plan.kind;
  layout.comment = plan.comment;
  layout.width = static_cast<uint16_t>(plan.width);
  layout.height = static_cast<uint16_t>(plan.height);
  layout.frameInterval = static_cast<uint32_t>(plan.interval);
  layout.audioFormat = plan.soundKind == "pcm44" ? kPcm44100 : plan.soundKind == "pcm33" ? kPcm33075 : kAdpcm;
  if (plan.soundKind == "none") return true;
  layout.audioBytes = AudioBytesPerFrame(plan.soundKind, plan.interval, error);
  if (layout.audioBytes == 0) error += "; or use --sound none";
  return layout.audioBytes != 0;
}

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

uint64_t ExpectedFrames(const EncodeOptions& o, const PictureSource& source) {
  const uint64_t expected = source.ExpectedPictures();
  if (!o.maxFrames) return expected;
  return expected ? std::min<uint64_t>(expected, *o.maxFrames) : *o.maxFrames;
}

// Every picture of the input (up to --max-frames) with its frame's sound
// into the writer; keeps the picture that --poster names. A single picture
// (a still) with sound is held for as many frames as the sound fills.
bool EncodeFrames(const EncodeOptions& o, const FilmPlan& plan, PictureSource& source, FrameSoundCoder& sound,
                  FilmWriter& writer, Progress& progress, std::vector<uint16_t>& poster, bool& held,
                  std::string& error) {
  const uint32_t limit = plan.kind == kVpk ? kMaxFrameSizeCount : UINT32_MAX;
  std::vector<uint8_t> rgb, still, soundBytes;
  held = false;
  for (uint32_t i = 0;; ++i) {
    if (Interrupted()) {
      error = "interrupted";
      return false;
    }
    if (o.maxFrames && i >= *o.maxFrames) break;
    if (held) {
      if (i >= sound.framesOfSound()) break;
      rgb = still;
    } else if (!source.Next(rgb, error)) {
      if (!error.empty()) return false;
      if (i != 1 || source.fromFilm() || sound.framesOfSound() <= 1) break;
      held = true;
      rgb = still;
    }
    if (i == 0) still = rgb;
    if (i >= limit) {
      error = "a VPK film holds at most " + GroupedNumber(kMaxFrameSizeCount) +
              " frames (its size table); use --max-frames or another kind";
      return false;
    }
    const std::vector<uint16_t> picture = FilePixelsOfRgb(rgb);
    if (i == o.poster.value_or(0)) poster = picture;
    sound.Code(i, soundBytes);
    if (!writer.AddFrame(picture, soundBytes, error)) return false;
    progress.Update(std::min<uint64_t>(i + 1, progress.total()));
  }
  if (writer.frames() == 0) {
    error = InputName(o.input) + ": gives no pictures";
    return false;
  }
  return true;
}

// A film input keeps its own poster picture unless --poster names a frame.
bool ChoosePoster(const EncodeOptions& o, PictureSource& source, uint32_t frames, std::vector<uint16_t>& poster,
                  std::string& error) {
  if (source.fromFilm() && !o.poster) {
    std::vector<uint8_t> rgb;
    if (!source.FilmPoster(rgb, error)) return false;
    poster = FilePixelsOfRgb(rgb);
  }
  if (poster.empty()) {
    error = "--poster " + std::to_string(o.poster.value_or(0)) + ": the film " + FramesOfFilm(frames);
    return false;
  }
  return true;
}

// The player's own header reader on the written film, before it takes its name.
bool CheckWithPlayer(const EncodeOptions& o, const FilmWriter& writer, std::string& error) {
  FilmHeader written;
  if (!ReadFilmHeader(writer.temporaryPath(), written, error)) return false;
  const PlayerVerdict verdict = JudgeFilm(writer.temporaryPath(), &written);
  if (verdict.Playable()) return true;
  error = o.out + ": the player could not play the film: " +
          (verdict.refusal.empty() ? verdict.limits.front() : verdict.refusal);
  return false;
}

void TellWhatWasWritten(const EncodeOptions& o, const FilmPlan& plan, const FilmLayout& layout,
                        const FilmWriter& writer, const FrameSoundCoder& sound, const SoundLevel& level) {
  const int interval = plan.interval;
  std::string summary = "wrote " + o.out + ": " + KindName(plan.kind) + ", " + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + ", " + Counted(writer.frames(), "frame", "frames") + " at " +
                        Rational(60, static_cast<uint64_t>(interval)) + " fps (" +
                        Duration(writer.frames() * interval / 60.0) + ")";
  if (layout.audioBytes == 0) summary += ", no sound";
  else if (sound.adpcm()) summary += ", ADPCM sound at " + GroupedNumber(kAdpcmRecordedHz) + " Hz";
  else summary += ", linear PCM sound at " + GroupedNumber(plan.soundKind == "pcm33" ? kPcm33075Hz : kPcm44100Hz) + " Hz";
  if (plan.kind == kVpk) {
    const double rawBytes = writer.frames() * static_cast<double>(kVpkPictureBytes);
    summary += "; VPK code " + GroupedNumber(writer.codeBytes()) + " bytes (" +
               Fixed(100.0 * static_cast<double>(writer.codeBytes()) / rawBytes, 1) + "% of raw)";
  }
  Note(o.quiet, summary);
  if (plan.soundKind == "pcm33" && (kPcm33075Hz * interval) % 60 != 0) {
    Note(o.quiet, "note: " + GroupedNumber(kPcm33075Hz) + " Hz does not divide into frames of " + std::to_string(interval) +
                      "/60 s; each frame holds " + Counted(layout.audioBytes / 4, "sample pair", "sample pairs"));
  }
  if (level.fitted) {
    Note(o.quiet, "note: the sound was lowered by " + Fixed(-level.db, 1) + " dB so that its loudest peak fits " +
                      (sound.adpcm() ? "the 11-bit range of the player's ADPCM decoder" : "16 bits") +
                      " (--gain 0 keeps it as it is)");
  }
  if (level.clipped) {
    Note(o.quiet, "note: " + (level.clipped == 1 ? std::string("1 sound sample was louder than 16 bits hold and was")
                                                 : GroupedNumber(level.clipped) +
                                                       " sound samples were louder than 16 bits hold and were") +
                      " clipped");
  }
  if (sound.clipped()) {
    Note(o.quiet, "note: " + (sound.clipped() == 1 ? std::string("1 sound sample was louder than ADPCM holds and was")
                                                    : GroupedNumber(sound.clipped()) +
                                                          " sound samples were louder than ADPCM holds and were") +
                      " clipped");
  }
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
void TellHowSoundFits(const EncodeOptions& o, const FilmPlan& plan, PictureSource& source, const FilmWriter& writer,
                      const FrameSoundCoder& sound, bool held) {
  const double frameSeconds = plan.interval / 60.0;
  const double filmSeconds = writer.frames() * frameSeconds;
  if (source.fromFilm() && o.interval) {
    const FilmHeader& in = source.film().header();
    if (in.frameInterval != static_cast<uint32_t>(plan.interval) && in.frameInterval >= 1) {
      Note(o.quiet, "note: --interval " + std::to_string(plan.interval) + " shows the input's pictures one for one at " +
                        Rational(60, static_cast<uint64_t>(plan.interval)) + " fps: the film lasts " +
                        Duration(filmSeconds) + ", the input " +
                        Duration(writer.frames() * in.frameInterval / 60.0));
    }
  }
  if (sound.samplesPerFrame() == 0) return;
  const double perSecond = static_cast<double>(sound.samplesPerFrame()) / frameSeconds;
  const double soundSeconds = static_cast<double>(sound.samples()) / perSecond;
  if (held) {
    Note(o.quiet, "note: one picture, held for the sound's " + Fixed(soundSeconds, 3) + " s (" +
                      GroupedNumber(writer.frames()) + " frames)");
  }
  const uint64_t filmSamples = uint64_t{writer.frames()} * sound.samplesPerFrame();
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

}  // namespace

int RunEncode(const EncodeOptions& o) {
  FilmPlan plan;
  std::string error;
  if (!ChooseKindAndSize(o, plan, error)) return Fail(error);
  if (Exists(o.out) && !o.overwrite) return Fail(o.out + " exists (use --overwrite to replace it)");
  if (!ConvertComment(o, plan.comment, error)) return Fail(error);
  if (!CheckSoundKind(o.sound, error)) return Fail(error);
  PictureSource source;
  if (!source.Open(o, plan, error)) return Fail(error);
  if (!CheckSoundFitsInterval(o, plan, error)) return Fail(error);
  std::vector<int16_t> samples;
  std::vector<float> beyond;
  if (!ReadSound(o, source, plan, samples, beyond, error)) return Fail(error);
  const SoundLevel level = LevelSound(o, plan, samples, beyond);
  beyond = {};
  FilmLayout layout;
  if (!LayoutOf(plan, layout, error)) return Fail(error);
  FilmWriter writer;
  if (!writer.Begin(o.out, layout, error)) return Fail(error);
  FrameSoundCoder sound(layout, samples);
  Progress progress("encode", ExpectedFrames(o, source));
  std::vector<uint16_t> poster;
  bool held = false;
  if (!EncodeFrames(o, plan, source, sound, writer, progress, poster, held, error)) return Fail(error);
  if (!ChoosePoster(o, source, writer.frames(), poster, error)) return Fail(error);
  writer.SetPoster(poster);
  if (!writer.Close(error) || !CheckWithPlayer(o, writer, error) || !writer.Commit(error)) return Fail(error);
  progress.Done();
  TellWhatWasWritten(o, plan, layout, writer, sound, level);
  TellHowSoundFits(o, plan, source, writer, sound, held);
  return 0;
}

}  // namespace kinema::tools
