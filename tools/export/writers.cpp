#include "export/writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/output_place.h"
#include "files/paths.h"
#include "media/standard_streams.h"
#include "files/temporary_files.h"
#include "media/media_output.h"
#include "run/cores.h"
#include "run/signals.h"
#include "text/numbers.h"

#include "film/limits.h"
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
Status PutDirectoryInPlace(const std::string& temporary, const std::string& out) {
  if (!fs::exists(fs::symlink_status(out))) return PutInPlace(temporary, out);
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) == 0) {
    Unregister(temporary);
    RemoveOldPictures(temporary, out);
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return Error::Output(out + ": cannot replace: " + std::strerror(errno), out);
  // A file system that cannot swap: the old directory steps aside first.
  std::string old = out + ".oldXXXXXX";
  if (mkdtemp(old.data()) == nullptr || std::rename(out.c_str(), old.c_str()) != 0) {
    const Error error = Error::Output(out + ": cannot replace: " + std::strerror(errno), out);
    if (!old.empty()) rmdir(old.c_str());
    return error;
  }
  if (const Status placed = PutInPlace(temporary, out); !placed) {
    std::rename(old.c_str(), out.c_str());
    return placed;
  }
  RemoveOldPictures(old, out);
  return {};
}

// The pictures of the chosen frames, written as PNGs into `temporary` on
// several threads.
Status WritePictures(Export& job, const std::string& temporary, Progress& progress) {
  const FrameRange& frames = job.frames;
  const FilmHeader& h = job.reader.header();
  PngWriterPool pool(ThreadsOrCores(job.options.threads));
  std::vector<uint8_t> screen;
  RgbPicture picture;
  for (uint32_t i = frames.first; i <= frames.last; ++i) {
    Status read;
    if (Interrupted() || pool.Failed() || !(read = job.reader.Picture(i, screen))) {
      const Status written = pool.Finish();
      if (Interrupted()) return Error::Output("interrupted");
      if (!written) return written;
      return read;
    }
    ScreenPixelsToRgb(screen.data(), PictureWidth(h), PictureHeight(h), job.options.aspect, job.options.scale,
                      picture);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.png", i);
    pool.Add(temporary + name, std::move(picture));
    progress.Update(i - frames.first + 1);
  }
  return pool.Finish();
}

// Every frame's picture, and its sound, into the open `video`.
Status WriteFrames(Export& job, VideoWriter& video, Progress& progress) {
  const ExportOptions& o = job.options;
  const FrameRange& frames = job.frames;
  SoundReader sound(job);
  const FilmHeader& h = job.reader.header();
  const size_t pairsPerFrame = job.timing.soundNum ? PairsPerFrame(h) : 0;
  std::vector<uint8_t> screen;
  RgbPicture picture;
  std::vector<int16_t> slice;
  for (uint32_t i = frames.first; i <= frames.last; ++i) {
    if (Interrupted()) return Error::Output("interrupted");
    KINEMA_TRY(job.reader.Picture(i, screen));
    ScreenPixelsToRgb(screen.data(), PictureWidth(h), PictureHeight(h), o.aspect, o.scale, picture);
    KINEMA_TRY(video.AddPicture(picture));
    if (pairsPerFrame) {
      KINEMA_TRY(sound.Read(pairsPerFrame * 2, slice));
      KINEMA_TRY(video.AddSound(slice));
    }
    progress.Update(i - frames.first + 1);
  }
  return video.Finish();
}

}  // namespace

Result<std::string> WriteSoundAlone(Export& job) {
  const FilmHeader& h = job.reader.header();
  const std::string& out = job.target.path;
  const FilmSound& sound = job.sound;
  if (sound.rateHz == 0) return Error::Input(job.options.film + ": has no sound to export", job.options.film);
  SoundReader reader(job);
  if (out == "-") {
    KINEMA_TRY(WriteWavStream(STDOUT_FILENO, sound.rateHz, sound.samples, reader.Source()));
  } else if (job.target.asItIs) {
    // A FIFO or a device: the stream written into it, as to standard output.
    const int fd = KINEMA_TRY(OpenAsItIs(out));
    Status written = WriteWavStream(fd, sound.rateHz, sound.samples, reader.Source());
    if (close(fd) != 0 && written) written = Error::FromErrno(ErrorKind::Output, "cannot write", out);
    KINEMA_TRY(written);
  } else {
    // A link at OUT stays: the file it leads to is replaced.
    const std::string place = PlaceToReplace(out);
    const std::string temporary = KINEMA_TRY(TemporaryBeside(place, ""));
    if (const Status written = WriteWav(temporary, sound.rateHz, reader.Source()); !written) {
      RemoveRegistered(temporary);
      if (written.error().kind() == ErrorKind::Input) return written.error();  // the film, not the WAV
      // The writer's reason names the temporary file: told of OUT instead.
      const std::string& reason = written.error().message();
      const size_t named = reason.rfind(": ");
      return Error::Output(out + ": cannot write the sound" + (named != std::string::npos ? reason.substr(named) : ""),
                           out);
    }
    KINEMA_TRY(PutInPlace(temporary, place));
  }
  return "wrote " + OutputName(out) + ": " + Counted(sound.samples / 2, "sample pair", "sample pairs") +
         ", 16-bit stereo at " + GroupedNumber(static_cast<uint64_t>(sound.rateHz)) + " Hz" +
         (h.audioFormat == kAdpcm ? " (the board's " + GroupedFixed(film::kAdpcmBoardMilliHz / 1000.0, 1) +
                                        " Hz, rounded; ADPCM as the player decodes it)"
                                  : "");
}

// frame-000000.png, ... and sound.wav, written into a temporary directory
// beside OUT that then takes OUT's place whole.
Result<std::string> WritePictureDirectory(Export& job, Progress& progress) {
  const ExportOptions& o = job.options;
  const std::string& out = job.target.path;
  const FilmSound& sound = job.sound;
  const FilmHeader& h = job.reader.header();
  const std::string temporary = KINEMA_TRY(CreateTemporaryDirectory(out + ".part", out));
  Status written = WritePictures(job, temporary, progress);
  if (written && sound.rateHz != 0) {
    SoundReader reader(job);
    written = WriteWav(temporary + "/sound.wav", sound.rateHz, reader.Source());
  }
  if (written) written = PutDirectoryInPlace(temporary, out);
  if (!written) {
    RemoveRegistered(temporary);
    // The message names the output as the user gave it, not the temporary one.
    std::string message = written.error().message();
    for (size_t at; (at = message.find(temporary)) != std::string::npos;) message.replace(at, temporary.size(), out);
    return Error(written.error().kind(), message, out);
  }
  return "wrote " + out + ": " + Counted(job.frames.count(), "PNG picture", "PNG pictures") + " of " +
         std::to_string(OutputWidth(PictureWidth(h), o.aspect, o.scale)) + " x " +
         std::to_string(PictureHeight(h) * o.scale) +
         (sound.rateHz ? ", sound.wav at " + GroupedNumber(static_cast<uint64_t>(sound.rateHz)) + " Hz" : "");
}

// A video file written as a temporary file, put in place when whole.
// Standard output (`out` "-") gets the stream as it is made.
Result<std::string> WriteVideo(Export& job, Progress& progress) {
  const ExportOptions& o = job.options;
  const VideoTiming& timing = job.timing;
  const FilmHeader& h = job.reader.header();
  const std::string& out = job.target.path;
  // Standard output, or a FIFO or a device that is there, gets the stream as
  // it is made; a file is written under a temporary name.
  const bool toStdout = out == "-" || job.target.asItIs;
  int asItIs = -1;
  std::string temporary = "pipe:1";
  const std::string place = PlaceToReplace(out);  // a link at OUT stays: the file it leads to is replaced
  if (job.target.asItIs) {
    asItIs = KINEMA_TRY(OpenAsItIs(out));
    temporary = "pipe:" + std::to_string(asItIs);
  } else if (!toStdout) {
    temporary = KINEMA_TRY(TemporaryBeside(place, ""));
  }
  // Closed once the writer is gone, which writes through it until then.
  struct Closing {
    int fd;
    ~Closing() {
      if (fd >= 0) close(fd);
    }
  } closing{asItIs};
  VideoWriter video;
  video.SetThreads(o.threads, ThreadsOrCores(0));
  // --aspect's picture is already widened to the true shape.
  if (o.aspect) {
    video.SetSampleAspect(1, 1);
  } else {
    video.SetSampleAspect(film::kPixelAspectWidth, film::kPixelAspectHeight);
  }
  video.SetFullChroma(o.chroma == "444");
  Status written = video.Open(temporary, OutputName(out), OutputWidth(PictureWidth(h), o.aspect, 1) * o.scale,
                              PictureHeight(h) * o.scale, timing.num, timing.den, timing.soundNum, timing.soundDen,
                              job.target.extension);
  if (written) written = WriteFrames(job, video, progress);
  if (!written) {
    if (!toStdout) RemoveRegistered(temporary);
    return written.error();
  }
  if (!toStdout) KINEMA_TRY(PutInPlace(temporary, place));
  return "wrote " + OutputName(out) + ": " + Counted(job.frames.count(), "frame", "frames") + " at " +
         Rational(static_cast<uint64_t>(timing.num), static_cast<uint64_t>(timing.den)) + " fps (" +
         Fixed(static_cast<double>(timing.num) / timing.den, 4) + "), " + video.description();
}

}  // namespace kinema::tools
