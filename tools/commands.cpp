#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "adpcm_encoder.h"
#include "film.h"
#include "film_writer.h"
#include "media_input.h"
#include "media_output.h"
#include "interrupt.h"
#include "progress.h"

namespace kinema::tools {

namespace {

namespace fs = std::filesystem;

int Fail(const std::string& message) {
  std::fprintf(stderr, "kinema-tool: %s\n", message.c_str());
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

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return "";
  return Lower(path.substr(dot + 1));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A temporary name beside `path` that keeps its extension.
std::string TemporaryBeside(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  const std::string stem = extension.empty() ? path : path.substr(0, path.size() - extension.size() - 1);
  return stem + ".part" + std::to_string(getpid()) + (extension.empty() ? "" : "." + extension);
}

// What the board plays for every frame from 0 to `last`, kept from `first` on.
struct FilmSound {
  std::vector<int16_t> samples;  // stereo, interleaved
  int rateHz = 0;
};

bool DecodeSound(FilmReader& reader, uint32_t first, uint32_t last, FilmSound& sound, std::string& error) {
  const FilmHeader& h = reader.header();
  const SoundFormat format = SoundOf(h);
  if (!format.present) return true;
  sound.rateHz = static_cast<int>((format.rateMilliHz + 500) / 1000);
  SoundDecoder decoder(h);
  std::vector<uint8_t> bytes;
  std::vector<int16_t> frame;
  // ADPCM carries its state from frame to frame: decode from the start.
  const uint32_t start = h.audioFormat == kAdpcm ? 0 : first;
  for (uint32_t i = start; i <= last; ++i) {
    if (!reader.SoundBytes(i, bytes, error)) return false;
    decoder.Decode(bytes, frame);
    if (i >= first) sound.samples.insert(sound.samples.end(), frame.begin(), frame.end());
  }
  return true;
}

}  // namespace

// ---- info -----------------------------------------------------------------

int RunInfo(const InfoOptions& options) {
  FilmHeader h;
  std::string error;
  if (!ReadFilmHeader(options.film, h, error)) {
    const PlayerVerdict said = JudgeFilm(options.film, nullptr);
    if (options.json) {
      std::printf("{\n  \"file\": %s,\n  \"error\": %s,\n  \"playable\": false,\n  \"playerMessage\": %s\n}\n",
                  JsonString(options.film).c_str(), JsonString(error).c_str(),
                  said.refusal.empty() ? "null" : JsonString(said.refusal).c_str());
    }
    if (!said.refusal.empty()) error += "\n  the player says: " + said.refusal;
    return Fail(error);
  }
  const PlayerVerdict verdict = JudgeFilm(options.film, &h);
  const std::string comment = SjisToUtf8(h.comment);
  const uint32_t present = FramesPresent(h);
  const bool rateKnown = h.frameInterval >= 1;
  const double seconds = rateKnown ? h.frameCount * h.frameInterval / 60.0 : 0;
  const SoundFormat sound = SoundOf(h);
  const uint32_t pairs = PairsPerFrame(h);
  uint64_t total = 0;
  uint32_t smallest = 0, largest = 0;
  const size_t counted = std::min<size_t>(h.frameSizes.size(), h.frameCount);
  for (size_t i = 0; i < counted; ++i) {
    total += h.frameSizes[i];
    smallest = i == 0 ? h.frameSizes[i] : std::min<uint32_t>(smallest, h.frameSizes[i]);
    largest = std::max<uint32_t>(largest, h.frameSizes[i]);
  }
  const double mean = counted > 0 ? static_cast<double>(total) / static_cast<double>(counted) : 0;
  const double rawBytes = static_cast<double>(counted) * 30720.0;

  if (options.json) {
    std::string j = "{\n";
    j += "  \"file\": " + JsonString(options.film) + ",\n";
    j += "  \"bytes\": " + std::to_string(h.fileBytes) + ",\n";
    j += "  \"kind\": " + JsonString(KindName(h.kind)) + ",\n";
    j += "  \"comment\": " + JsonString(comment) + ",\n";
    j += "  \"width\": " + std::to_string(PictureWidth(h)) + ",\n";
    j += "  \"height\": " + std::to_string(PictureHeight(h)) + ",\n";
    j += "  \"videoBytes\": " + std::to_string(h.videoBytes) + ",\n";
    j += "  \"compressionWords\": [" + std::to_string(h.compressionWord1) + ", " + std::to_string(h.compressionWord2) + "],\n";
    j += "  \"frameCount\": " + std::to_string(h.frameCount) + ",\n";
    j += "  \"framesInFile\": " + std::to_string(present) + ",\n";
    j += "  \"frameInterval\": " + std::to_string(h.frameInterval) + ",\n";
    j += "  \"rate\": " + (rateKnown ? JsonString(Rational(60, h.frameInterval)) : std::string("null")) + ",\n";
    j += "  \"seconds\": " + Fixed(seconds, 3) + ",\n";
    j += "  \"audioFormat\": " + std::to_string(h.audioFormat) + ",\n";
    j += "  \"audioBytes\": " + std::to_string(h.audioBytes) + ",\n";
    j += "  \"sound\": " + (sound.present ? JsonString(sound.name) : std::string("null")) + ",\n";
    j += "  \"boardRateHz\": " + (sound.present ? Fixed(sound.rateMilliHz / 1000.0, 1) : std::string("null")) + ",\n";
    j += "  \"pairsPerFrame\": " + std::to_string(sound.present ? pairs : 0) + ",\n";
    j += "  \"boardFps\": " + (sound.present && pairs > 0 ? Fixed(sound.rateMilliHz / 1000.0 / pairs, 6) : std::string("null")) + ",\n";
    j += "  \"posterOffset\": " + std::to_string(h.posterOffset) + ",\n";
    j += "  \"firstFrameOffset\": " + std::to_string(h.firstFrameOffset) + ",\n";
    if (h.kind == kVpk) {
      j += "  \"vpk\": {\"entries\": " + std::to_string(h.frameSizes.size()) + ", \"min\": " + std::to_string(smallest) +
           ", \"max\": " + std::to_string(largest) + ", \"mean\": " + Fixed(mean, 1) + ", \"total\": " +
           std::to_string(total) + "},\n";
    }
    j += "  \"playable\": " + std::string(verdict.Playable() ? "true" : "false") + ",\n";
    j += "  \"playerMessage\": " + (verdict.refusal.empty() ? std::string("null") : JsonString(verdict.refusal)) + ",\n";
    j += "  \"limits\": [";
    for (size_t i = 0; i < verdict.limits.size(); ++i) j += (i ? ", " : "") + JsonString(verdict.limits[i]);
    j += "]\n}\n";
    std::fputs(j.c_str(), stdout);
    return 0;
  }

  std::string t;
  t += options.film + ": " + KindName(h.kind) + " film, " + GroupedNumber(h.fileBytes) + " bytes\n";
  t += "  comment   " + (comment.empty() ? std::string("(none)") : comment) + "\n";
  t += "  picture   " + std::to_string(PictureWidth(h)) + " x " + std::to_string(PictureHeight(h)) +
       ", 15-bit colour, " + GroupedNumber(PictureBytes(h)) + " bytes" + (h.kind == kVpk ? " decoded" : "") + "\n";
  t += "  frames    " + GroupedNumber(h.frameCount);
  if (present != h.frameCount) t += " (" + GroupedNumber(present) + " whole in the file)";
  if (rateKnown) {
    t += " at " + Rational(60, h.frameInterval) + " fps (interval " + std::to_string(h.frameInterval) + "/60 s), " +
         Duration(seconds) + "\n";
  } else {
    t += ", interval 0: no frame rate\n";
  }
  const double boardFps = sound.present && pairs > 0 ? sound.rateMilliHz / 1000.0 / pairs : 0;
  if (sound.present) {
    t += "  sound     " + std::string(sound.name) + "; " + GroupedNumber(h.audioBytes) + " bytes a frame, played as " +
         GroupedNumber(pairs) + " sample pairs at the board's " + GroupedFixed(sound.rateMilliHz / 1000.0, 1) + " Hz\n";
    if (boardFps > 0) {
      t += "  pacing    one frame a FIFO interrupt: the board plays " + Fixed(boardFps, 3) + " frames a second\n";
    }
  } else if (h.audioBytes == 0) {
    t += "  sound     none: the player paces the frames by its 1 ms tick\n";
  } else {
    t += "  sound     format " + std::to_string(h.audioFormat) + " (unknown), " + GroupedNumber(h.audioBytes) + " bytes a frame\n";
  }
  if (h.kind == kVpk) {
    t += "  VPK table " + GroupedNumber(h.frameSizes.size()) + " entries; frames " + GroupedNumber(smallest) + " to " +
         GroupedNumber(largest) + " bytes, mean " + GroupedFixed(mean, 1) + "; total " + GroupedNumber(total) + " bytes";
    if (rawBytes > 0) t += " (" + Fixed(100.0 * static_cast<double>(total) / rawBytes, 1) + "% of raw pictures)";
    t += "\n";
  }
  t += "  layout    poster at " + GroupedNumber(h.posterOffset) + ", frame 0 at " + GroupedNumber(h.firstFrameOffset) + "\n";
  if (verdict.Playable()) {
    t += "  player    plays it\n";
  } else {
    t += verdict.refusal.empty() ? "  player    opens it, but cannot play it whole\n"
                                 : "  player    refuses it: " + verdict.refusal + "\n";
    for (size_t i = 0; i < verdict.limits.size(); ++i) {
      t += (i == 0 ? "  limits    " : "            ") + verdict.limits[i] + "\n";
    }
  }
  std::fputs(t.c_str(), stdout);
  return 0;
}

// ---- export ---------------------------------------------------------------

int RunExport(const ExportOptions& o) {
  FilmReader reader;
  std::string error;
  if (!reader.Open(o.film, error)) return Fail(error);
  const FilmHeader& h = reader.header();
  const uint32_t present = FramesPresent(h);
  if (present == 0) return Fail(o.film + ": holds no whole frame");
  const uint32_t first = o.from.value_or(0);
  const uint32_t last = o.to.value_or(present - 1);
  if (first > last || last >= present) {
    return Fail("frames " + std::to_string(first) + "-" + std::to_string(last) + " are not in the film (it has 0-" +
                std::to_string(present - 1) + ")");
  }
  if (o.scale < 1 || o.scale > 16) return Fail("--scale must be 1 to 16");
  const int width = PictureWidth(h), height = PictureHeight(h);
  const std::string extension = ExtensionOf(o.out);
  const bool wav = extension == "wav";
  for (const char* image : {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "ppm"}) {
    if (extension == image) {
      return Fail(o.out + ": for one picture a frame, give a directory (e.g. frames/); it gets frame-000000.png, ...");
    }
  }
  const bool directory = extension.empty() || o.out.back() == '/' || fs::is_directory(o.out);
  std::string out = o.out;
  while (directory && out.size() > 1 && out.back() == '/') out.pop_back();

  if (Exists(out) && !o.overwrite && !(directory && fs::is_directory(out) && fs::is_empty(out))) {
    return Fail(out + " exists (use --overwrite to replace it)");
  }
  FilmSound sound;
  if (!DecodeSound(reader, first, last, sound, error)) return Fail(error);

  if (wav) {
    if (sound.rateHz == 0) return Fail(o.film + ": has no sound to export");
    const std::string temporary = TemporaryBeside(out);
    if (!WriteWav(temporary, sound.rateHz, sound.samples, error) || std::rename(temporary.c_str(), out.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      std::remove(temporary.c_str());
      return Fail(out + ": cannot write: " + why);
    }
    Note(o.quiet, "wrote " + out + ": " + GroupedNumber(sound.samples.size() / 2) + " sample pairs, 16-bit stereo at " +
                      GroupedNumber(static_cast<uint64_t>(sound.rateHz)) + " Hz" +
                      (h.audioFormat == kAdpcm ? " (the board's 16,537.5 Hz, rounded; ADPCM as the player decodes it)"
                                               : ""));
    return 0;
  }

  Progress progress("export", last - first + 1);
  std::vector<uint8_t> screen;
  RgbPicture picture;
  if (directory) {
    std::string temporary = out + ".partXXXXXX";
    if (mkdtemp(temporary.data()) == nullptr) return Fail(out + ": cannot create: " + std::strerror(errno));
    auto abandon = [&](const std::string& why) {
      std::error_code ignored;
      fs::remove_all(temporary, ignored);
      return Fail(why);
    };
    {
      PngWriterPool pool;
      for (uint32_t i = first; i <= last; ++i) {
        if (Interrupted() || !reader.Picture(i, screen, error)) {
          std::string ignored;
          pool.Finish(ignored);
          return abandon(Interrupted() ? "interrupted" : error);
        }
        ScreenPixelsToRgb(screen.data(), width, height, o.aspect, o.scale, picture);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.png", i);
        pool.Add(temporary + name, std::move(picture));
        progress.Update(i - first + 1);
      }
      if (!pool.Finish(error)) return abandon(error);
    }
    if (sound.rateHz != 0 && !WriteWav(temporary + "/sound.wav", sound.rateHz, sound.samples, error)) {
      return abandon(error);
    }
    std::error_code code;
    if (fs::is_directory(out) && fs::is_empty(out)) fs::remove(out, code);
    if (!fs::exists(out)) {
      fs::rename(temporary, out, code);
    } else {
      // Into a directory that holds other files (--overwrite): only the files
      // written here are replaced.
      for (const auto& entry : fs::directory_iterator(temporary)) {
        fs::rename(entry.path(), fs::path(out) / entry.path().filename(), code);
        if (code) break;
      }
      if (!code) fs::remove(temporary, code);
    }
    if (code) return abandon(out + ": " + code.message());
    progress.Done();
    Note(o.quiet, "wrote " + out + ": " + GroupedNumber(last - first + 1) + " PNG pictures of " +
                      std::to_string(OutputWidth(width, o.aspect, o.scale)) + " x " + std::to_string(height * o.scale) +
                      (sound.rateHz ? ", sound.wav at " + GroupedNumber(static_cast<uint64_t>(sound.rateHz)) + " Hz" : ""));
    return 0;
  }

  if (h.frameInterval == 0) return Fail(o.film + ": frame interval 0 gives no frame rate for a video (PNG frames and WAV work)");
  int rateNum = 60, rateDen = static_cast<int>(h.frameInterval);
  if (o.rate == "board" && sound.rateHz != 0) {
    // The board paces the frames: one frame's sound a FIFO interrupt.
    const uint64_t num = SoundOf(h).rateMilliHz, den = uint64_t{PairsPerFrame(h)} * 1000;
    const uint64_t g = std::gcd(num, den);
    rateNum = static_cast<int>(num / g);
    rateDen = static_cast<int>(den / g);
  } else if (o.rate != "film" && o.rate != "board") {
    return Fail("--rate must be film or board");
  }
  const std::string temporary = TemporaryBeside(out);
  VideoWriter video;
  auto abandon = [&](std::string why) {
    std::remove(temporary.c_str());
    for (size_t at = why.find(temporary); at != std::string::npos; at = why.find(temporary)) {
      why.replace(at, temporary.size(), out);
    }
    return Fail(why);
  };
  if (!video.Open(temporary, OutputWidth(width, o.aspect, 1) * o.scale, height * o.scale, rateNum, rateDen,
                  sound.rateHz, error)) {
    return abandon(error);
  }
  const size_t pairsPerFrame = sound.rateHz ? PairsPerFrame(h) : 0;
  std::vector<int16_t> slice;
  for (uint32_t i = first; i <= last; ++i) {
    if (Interrupted()) return abandon("interrupted");
    if (!reader.Picture(i, screen, error)) return abandon(error);
    ScreenPixelsToRgb(screen.data(), width, height, o.aspect, o.scale, picture);
    if (!video.AddPicture(picture, error)) return abandon(error);
    if (pairsPerFrame) {
      const size_t begin = (i - first) * pairsPerFrame * 2;
      slice.assign(sound.samples.begin() + static_cast<ptrdiff_t>(std::min(begin, sound.samples.size())),
                   sound.samples.begin() + static_cast<ptrdiff_t>(std::min(begin + pairsPerFrame * 2, sound.samples.size())));
      if (!video.AddSound(slice, error)) return abandon(error);
    }
    progress.Update(i - first + 1);
  }
  if (!video.Finish(error)) return abandon(error);
  if (std::rename(temporary.c_str(), out.c_str()) != 0) return abandon(out + ": " + std::strerror(errno));
  progress.Done();
  Note(o.quiet, "wrote " + out + ": " + GroupedNumber(last - first + 1) + " frames at " + Rational(static_cast<uint64_t>(rateNum), static_cast<uint64_t>(rateDen)) +
                    " fps, " + video.description());
  return 0;
}

// ---- encode ---------------------------------------------------------------

namespace {

uint32_t BytesPerFrame(const std::string& sound, int interval) {
  if (sound == "adpcm") return 130 * static_cast<uint32_t>(interval);  // 15,600 codes a second, two a byte
  if (sound == "pcm44") return 735 * 4 * static_cast<uint32_t>(interval);
  if (sound == "pcm33") return static_cast<uint32_t>(std::lround(33075.0 * interval / 60.0)) * 4;
  return 0;
}

}  // namespace

uint32_t AudioBytesPerFrame(const std::string& sound, int interval, std::string& why) {
  const uint32_t bytes = BytesPerFrame(sound, interval);
  const uint32_t limit = sound == "adpcm" ? 1934 : 15000;
  if (bytes <= limit) return bytes;
  int most = 0;
  while (most < 60 && BytesPerFrame(sound, most + 1) <= limit) ++most;
  why = sound + " sound at interval " + std::to_string(interval) + " needs " + GroupedNumber(bytes) +
        " bytes a frame; the player holds at most " + GroupedNumber(limit) + " (use --interval " + std::to_string(most) +
        " or less)";
  return 0;
}

namespace {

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
      if (code % 17 == 16) ++pair;  // the board's repeat of the 17th sample
    }
  }
  const int recordedRate = adpcm ? 15600 : static_cast<int>(format.rateMilliHz / 1000);
  return ResampleSound(recorded, recordedRate, adpcm ? 1 : 2, rate, channels, samples, error);
}

}  // namespace

int RunEncode(const EncodeOptions& o) {
  const uint16_t kind = KindOfPath(o.out);
  if (kind == 0) return Fail(o.out + ": the film's name must end in .VDT, .V16, .VPK, .SVD or .SVX");
  if (o.interval && (*o.interval < 1 || *o.interval > 60)) return Fail("--interval must be 1 to 60 (1/60 s from frame to frame)");
  const bool sjv = kind == kSvd || kind == kSvx;
  if (!sjv && o.sizeGiven && (o.width != 128 || o.height != 120)) {
    return Fail(std::string(KindName(kind)) + " pictures are always 128 x 120; --size " + std::to_string(o.width) +
                "x" + std::to_string(o.height) + " needs an SVD or SVX film");
  }
  if (sjv) {
    const int64_t bytes = int64_t{o.width} * o.height * 2;
    if (o.width < 2 || o.height < 1 || o.width % 2 != 0 || o.width > 640 || o.height > 400 || bytes >= 65536) {
      return Fail("--size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                  " does not fit the player: the width must be even, the picture at most 640 x 400 and below 65,536 "
                  "bytes (e.g. 160x120, 192x128, 176x176)");
    }
    if (o.height != 120 && o.height % 16 != 0) {
      return Fail("--size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                  ": the player draws such pictures in bands of 16 lines, so the height must be 120 or a multiple of 16");
    }
  }
  if (Exists(o.out) && !o.overwrite) return Fail(o.out + " exists (use --overwrite to replace it)");
  std::string comment;
  if (o.comment && o.comment->find('\n') != std::string::npos) return Fail("--comment must be one line");
  if (o.comment && !Utf8ToSjis(*o.comment, comment)) return Fail("--comment has characters that Shift-JIS cannot hold");
  if (comment.size() > 2047) return Fail("--comment is " + GroupedNumber(comment.size()) + " bytes in Shift-JIS; the player holds 2,047");

  std::string error;
  if (o.sound != "auto" && o.sound != "none" && o.sound != "adpcm" && o.sound != "pcm44" && o.sound != "pcm33") {
    return Fail("--sound must be adpcm, pcm44, pcm33 or none");
  }
  const int filmWidth = sjv ? o.width : 128, filmHeight = sjv ? o.height : 120;
  // A film as the input: its frames one for one, at its own rate unless
  // --interval says otherwise.
  FilmReader filmInput;
  const bool fromFilm = KindOfPath(o.input) != 0;
  int interval = o.interval.value_or(4);
  VideoSource video;
  if (fromFilm) {
    if (!filmInput.Open(o.input, error)) return Fail(error);
    const FilmHeader& in = filmInput.header();
    if (PictureWidth(in) != filmWidth || PictureHeight(in) != filmHeight) {
      return Fail(o.input + ": its pictures are " + std::to_string(PictureWidth(in)) + " x " +
                  std::to_string(PictureHeight(in)) + ", the film's " + std::to_string(filmWidth) + " x " +
                  std::to_string(filmHeight) + " (export it to PNG frames and encode those to change the size)");
    }
    if (!o.interval && in.frameInterval >= 1 && in.frameInterval <= 60) interval = static_cast<int>(in.frameInterval);
    if (!o.comment) comment = in.comment.substr(0, 2047);
  } else {
    if (!video.Open(o.input, 60, interval, error)) return Fail(error);
    if (o.fit != "stretch") {
      // The player's aspect correction shows the picture 1.25 times as wide.
      video.SetFit(o.fit == "pad" ? VideoSource::Fit::Pad : VideoSource::Fit::Crop, 1.25 * filmWidth / filmHeight);
    }
  }
  if (o.sound != "auto" && o.sound != "none" && AudioBytesPerFrame(o.sound, interval, error) == 0) {
    return Fail(error);
  }
  std::vector<uint8_t> screen;
  uint32_t filmFrame = 0;
  auto nextPicture = [&](std::vector<uint8_t>& rgb) {
    if (!fromFilm) return video.Next(filmWidth, filmHeight, rgb, error);
    if (filmFrame >= FramesPresent(filmInput.header())) return false;
    if (!filmInput.Picture(filmFrame++, screen, error)) return false;
    RgbPicture converted;
    ScreenPixelsToRgb(screen.data(), filmWidth, filmHeight, false, 1, converted);
    rgb = std::move(converted.rgb);
    return true;
  };

  std::string soundKind = o.sound;
  if (fromFilm && soundKind == "auto" && o.audio.empty()) {
    // A film keeps its kind of sound.
    const uint32_t format = filmInput.header().audioFormat;
    if (!SoundOf(filmInput.header()).present) soundKind = "none";
    else soundKind = format == kPcm44100 ? "pcm44" : format == kPcm33075 ? "pcm33" : "adpcm";
  }
  const std::string soundPath = o.audio.empty() ? o.input : o.audio;
  std::vector<int16_t> samples;
  bool found = false;
  if (soundKind != "none") {
    const bool adpcm = soundKind == "adpcm" || soundKind == "auto";
    const int rate = adpcm ? 15600 : soundKind == "pcm33" ? 33075 : 44100;
    if (soundKind != "auto" && soundKind != "adpcm" && soundKind != "pcm44" && soundKind != "pcm33") {
      return Fail("--sound must be adpcm, pcm44, pcm33 or none");
    }
    if (fromFilm && o.audio.empty()) {
      if (!FilmSoundAsRecorded(filmInput, rate, adpcm ? 1 : 2, samples, found, error)) return Fail(error);
    } else if (!ReadAllSound(soundPath, rate, adpcm ? 1 : 2, samples, found, error)) {
      return Fail(error);
    }
    if (!found && !o.audio.empty()) return Fail(o.audio + ": has no sound");
    if (soundKind == "auto") soundKind = found ? "adpcm" : "none";
    else if (!found) Note(o.quiet, "note: " + soundPath + " has no sound; the film's sound is silence");
  }
  FilmLayout layout;
  layout.kind = kind;
  layout.comment = comment;
  layout.width = static_cast<uint16_t>(sjv ? o.width : 128);
  layout.height = static_cast<uint16_t>(sjv ? o.height : 120);
  layout.frameInterval = static_cast<uint32_t>(interval);
  layout.audioFormat = soundKind == "pcm44" ? kPcm44100 : soundKind == "pcm33" ? kPcm33075 : kAdpcm;
  if (soundKind != "none") {
    layout.audioBytes = AudioBytesPerFrame(soundKind, interval, error);
    if (layout.audioBytes == 0) return Fail(error + "; or use --sound none");
  }

  FilmWriter writer;
  if (!writer.Begin(o.out, layout, error)) return Fail(error);
  const bool adpcm = layout.audioFormat == kAdpcm && layout.audioBytes != 0;
  const size_t samplesPerFrame = adpcm ? layout.audioBytes * 2 : layout.audioBytes / 2;  // mono codes / stereo values
  AdpcmState adpcmState;
  std::vector<uint8_t> rgb, soundBytes;
  std::vector<uint16_t> picture, poster;
  std::vector<int16_t> slice;
  const uint32_t limit = kind == kVpk ? 16383 : UINT32_MAX;
  uint64_t clipped = 0;
  uint64_t expected = fromFilm ? FramesPresent(filmInput.header()) : video.EstimatedPictures();
  if (o.maxFrames) expected = expected ? std::min<uint64_t>(expected, *o.maxFrames) : *o.maxFrames;
  Progress progress("encode", expected);
  for (uint32_t i = 0;; ++i) {
    if (Interrupted()) return Fail("interrupted");
    if (o.maxFrames && i >= *o.maxFrames) break;
    if (!nextPicture(rgb)) {
      if (!error.empty()) return Fail(error);
      break;
    }
    if (i >= limit) return Fail("a VPK film holds at most 16,383 frames (its size table); use --max-frames or another kind");
    picture.resize(rgb.size() / 3);
    for (size_t p = 0; p < picture.size(); ++p) picture[p] = FilePixelOfRgb(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
    if (i == o.poster.value_or(0)) poster = picture;
    soundBytes.clear();
    if (layout.audioBytes != 0) {
      slice.assign(samplesPerFrame, 0);
      const size_t begin = i * samplesPerFrame;
      for (size_t k = 0; k < samplesPerFrame && begin + k < samples.size(); ++k) slice[k] = samples[begin + k];
      if (adpcm) {
        for (int16_t s : slice) clipped += (s > 16368 || s < -16384) ? 1 : 0;
        soundBytes = EncodeAdpcm(slice.data(), slice.size(), adpcmState);
      } else {
        soundBytes.resize(slice.size() * 2);
        for (size_t k = 0; k < slice.size(); ++k) {
          soundBytes[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(slice[k]) >> 8);  // the board takes big-endian
          soundBytes[2 * k + 1] = static_cast<uint8_t>(slice[k]);
        }
      }
    }
    if (!writer.AddFrame(picture, soundBytes, error)) return Fail(error);
    progress.Update(std::min<uint64_t>(i + 1, expected));
  }
  if (writer.frames() == 0) return Fail(o.input + ": gives no pictures");
  if (fromFilm && !o.poster) {
    // A film keeps its own poster picture.
    std::vector<uint8_t> screenPoster;
    if (!filmInput.Poster(screenPoster, error)) return Fail(error);
    RgbPicture converted;
    ScreenPixelsToRgb(screenPoster.data(), filmWidth, filmHeight, false, 1, converted);
    poster.resize(static_cast<size_t>(filmWidth) * filmHeight);
    for (size_t p = 0; p < poster.size(); ++p) {
      poster[p] = FilePixelOfRgb(converted.rgb[3 * p], converted.rgb[3 * p + 1], converted.rgb[3 * p + 2]);
    }
  }
  if (poster.empty()) {
    return Fail("--poster " + std::to_string(o.poster.value_or(0)) + ": the film has frames 0-" +
                std::to_string(writer.frames() - 1));
  }
  writer.SetPoster(poster);
  if (!writer.Close(error)) return Fail(error);
  FilmHeader written;
  if (!ReadFilmHeader(writer.temporaryPath(), written, error)) return Fail(error);
  const PlayerVerdict verdict = JudgeFilm(writer.temporaryPath(), &written);
  if (!verdict.Playable()) {
    return Fail(o.out + ": the player could not play the film: " +
                (verdict.refusal.empty() ? verdict.limits.front() : verdict.refusal));
  }
  if (!writer.Commit(error)) return Fail(error);
  progress.Done();
  std::string summary = "wrote " + o.out + ": " + KindName(kind) + ", " + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + ", " + GroupedNumber(writer.frames()) + " frames at " +
                        Rational(60, static_cast<uint64_t>(interval)) + " fps (" +
                        Duration(writer.frames() * interval / 60.0) + ")";
  if (layout.audioBytes == 0) summary += ", no sound";
  else if (adpcm) summary += ", ADPCM sound at 15,600 Hz";
  else summary += std::string(", linear PCM sound at ") + (soundKind == "pcm33" ? "33,075" : "44,100") + " Hz";
  if (kind == kVpk) {
    summary += "; VPK code " + GroupedNumber(writer.codeBytes()) + " bytes (" +
               Fixed(100.0 * static_cast<double>(writer.codeBytes()) / (writer.frames() * 30720.0), 1) + "% of raw)";
  }
  Note(o.quiet, summary);
  if (soundKind == "pcm33" && (33075 * interval) % 60 != 0) {
    Note(o.quiet, "note: 33,075 Hz does not divide into frames of " + std::to_string(interval) +
                      "/60 s; each frame holds " + GroupedNumber(layout.audioBytes / 4) + " sample pairs");
  }
  if (clipped) Note(o.quiet, "note: " + GroupedNumber(clipped) + " sound samples were louder than ADPCM holds and were clipped");
  if (writer.framesAltered()) {
    Note(o.quiet, "note: " + GroupedNumber(writer.framesAltered()) +
                      " pictures had nothing to copy from; their last pixel was made a copy so that they fit the "
                      "player's read buffer");
  }
  return 0;
}

}  // namespace kinema::tools
