#include "export/writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/paths.h"
#include "media/standard_streams.h"
#include "files/temporary_files.h"
#include "media/media_output.h"
#include "run/signals.h"
#include "text/numbers.h"

#include "film/sound_rates.h"

namespace kinema::tools {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

bool WriteSoundAlone(const Export& job, std::string& summary, std::string& error) {
  const ExportOptions& o = job.options;
  const FilmHeader& h = job.reader.header();
  const std::string& out = job.target.path;
  const FilmSound& sound = job.sound;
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

// frame-000000.png, ... and sound.wav, written into a temporary directory
// beside OUT that then takes OUT's place whole.
bool WritePictureDirectory(Export& job, Progress& progress, std::string& summary, std::string& error) {
  const ExportOptions& o = job.options;
  FilmReader& reader = job.reader;
  const FrameRange& frames = job.frames;
  const std::string& out = job.target.path;
  const FilmSound& sound = job.sound;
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

// A video file written under a temporary name, renamed into place when whole.
// Standard output (`out` "-") gets the stream as it is made.
bool WriteVideo(Export& job, Progress& progress, std::string& summary, std::string& error) {
  const ExportOptions& o = job.options;
  FilmReader& reader = job.reader;
  const FrameRange& frames = job.frames;
  const ExportTarget& target = job.target;
  const FilmSound& sound = job.sound;
  const VideoTiming& timing = job.timing;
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

}  // namespace kinema::tools
