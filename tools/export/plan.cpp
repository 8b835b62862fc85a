#include "export/plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "files/paths.h"
#include "media/standard_streams.h"
#include "film/limits.h"
#include "media/media_output.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

namespace fs = std::filesystem;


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

}  // namespace

bool ChooseFrames(Export& job, std::string& error) {
  const ExportOptions& o = job.options;
  const FilmHeader& h = job.reader.header();
  FrameRange& frames = job.frames;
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

bool ChooseTarget(Export& job, std::string& error) {
  const ExportOptions& o = job.options;
  ExportTarget& target = job.target;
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

bool DecodeSound(Export& job, std::string& error) {
  FilmReader& reader = job.reader;
  const FrameRange& frames = job.frames;
  FilmSound& sound = job.sound;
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


bool ChooseVideoTiming(Export& job, std::string& error) {
  const ExportOptions& o = job.options;
  const FilmHeader& h = job.reader.header();
  const FilmSound& sound = job.sound;
  VideoTiming& timing = job.timing;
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

bool WrittenByExport(const std::string& name) {
  if (name == "sound.wav") return true;
  if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0) {
    return false;
  }
  return std::all_of(name.begin() + 6, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace kinema::tools
