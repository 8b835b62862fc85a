/*
 * Turns an export's options and the open film's header into the settled fields of one Export
 * record, or into an error worded for the user. Each chooser fills its own part of the record, and
 * later ones read what earlier ones stored: the sound's length needs the frame range, and a
 * video's timing needs the sound's rate. The sound reader then copies that range and hands out the
 * decoded values in slices of whatever size its caller asks for. The test for export's own file
 * names decides which existing directories may be replaced.
 */
#include "export/plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "files/output_place.h"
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
Status CheckPictureDirectory(const ExportOptions& o, const std::string& out) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it, and the symbolic link test below could
  // never match.
  if (lstat(out.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) {
    // Replacing it whole would replace the link, not what it leads to.
    return Error::Input(out + " is a symbolic link: give the directory it leads to, or a new one");
  }
  if (!S_ISDIR(st.st_mode)) {
    return Error::Input(out + " exists and is not a directory (give a new or empty directory for the pictures)");
  }
  std::error_code code;
  bool empty = true;
  for (const auto& entry : fs::directory_iterator(out, code)) {
    const std::string name = entry.path().filename().string();
    // This holds even with --overwrite, since the whole directory gets replaced. A subdirectory
    // named like a picture is refused too.
    if (!WrittenByExport(name) || !entry.is_regular_file()) {
      return Error::Input(out + " holds " + name + ", which export does not write; give a new or empty directory");
    }
    empty = false;
  }
  // A directory that cannot be opened gives a loop of no passes and leaves `empty` true, so this
  // has to be tested before `empty` is believed.
  if (code) {
    return Error::Input(out + ": " + code.message());
  }
  if (!empty && !o.overwrite) {
    return Error::Input(out + " exists (use --overwrite to replace it)");
  }
  return {};
}

}  // namespace

namespace {

// The frame that `p` names as a range's first frame (`first`) or its last:
// a time names the first frame that starts at it or later, or the last that
// starts before it (-1 when none does).
Result<int64_t> FrameOf(const FilmPosition& p, const Export& job, bool first) {
  // The digit parser stops values short of 2^63, so the cast cannot turn a huge frame number
  // negative.
  if (!p.IsTime()) return static_cast<int64_t>(p.frame);
  const uint32_t interval = job.reader.header().frameInterval;
  // The count below divides by the interval, so zero has to be turned away first.
  if (interval == 0) {
    return Error::Input(job.options.film + ": its frame interval is 0, so its frames have no times; give " + p.option +
                        " " + p.text + " as a frame (e.g. #120)");
  }
  // With an interval of 4, 6s gives 360,000,000 / 4,000,000 = 90 frames starting before it, 0 to
  // 89: as a first frame it names 90, as a last frame 89.
  const auto before = static_cast<int64_t>(FramesStartingBefore(p.microseconds, interval));
  return first ? before : before - 1;
}

// "--from 400", "--to 6s (frame 89)", and an end of --frames as it is given.
std::string Named(const FilmPosition& p, int64_t frame) {
  const std::string given = (p.option == "--frames" ? "" : p.option + " ") + p.text;
  return p.IsTime() ? given + " (frame " + std::to_string(frame) + ")" : given;
}

// "the film has 300 frames; --from 400 is past its end".
Error PastTheEnd(const FilmPosition& p, int64_t frame, const Export& job, uint32_t present) {
  std::string film = "the film has " + Counted(present, "frame", "frames");
  if (p.IsTime()) film += " (" + Duration(static_cast<double>(present) * job.reader.header().frameInterval / 60.0) + ")";
  return Error::Input(film + "; " + Named(p, frame) + " is past its end");
}

}  // namespace

Status ChooseFrames(Export& job) {
  const ExportOptions& o = job.options;
  FrameRange& frames = job.frames;
  const uint32_t present = job.reader.frames().frames();
  if (present == 0) {
    return Error::Input(o.film + ": holds no whole frame");
  }
  // Signed and 64 bits wide, so that -1 and numbers beyond any uint32_t frame reach the checks
  // below intact.
  int64_t first = 0, last = int64_t{present} - 1;
  if (o.from) {
    first = KINEMA_TRY(FrameOf(*o.from, job, true));
    // An end of --frames is not refused here but by the range check further down, whose message
    // names the whole range.
    if (o.from->option == "--from" && first >= present) return PastTheEnd(*o.from, first, job, present);
  }
  if (o.to) {
    last = KINEMA_TRY(FrameOf(*o.to, job, false));
    if (last < 0) return Error::Input(o.to->option + " " + o.to->text + ": no frame starts before it");
    if (o.to->option == "--to" && last >= present) return PastTheEnd(*o.to, last, job, present);
  }
  const std::string range = std::to_string(first) + "-" + std::to_string(last);
  // A lone --from is already below `present` and a lone --to is at least 0, so getting here means
  // both were given and both may be dereferenced.
  if (first > last) {
    if (o.from->IsTime() || o.to->IsTime()) {
      return Error::Input(Named(*o.from, first) + " comes after " + Named(*o.to, last) + ": the range holds no frame");
    }
    return Error::Input("frames " + range + ": the first comes after the last (give " + std::to_string(last) + "-" +
                        std::to_string(first) + ")");
  }
  // As first <= last by now, testing the last frame covers both ends; it also makes the narrowing
  // casts below lossless.
  if (last >= present) {
    return Error::Input((first == last ? "frame " + std::to_string(first) + " is" : "frames " + range + " are") +
                        " not in the film (it " + FramesOfFilm(present) + ")");
  }
  frames.first = static_cast<uint32_t>(first);
  frames.last = static_cast<uint32_t>(last);
  return {};
}

Status ChooseTarget(Export& job) {
  const ExportOptions& o = job.options;
  ExportTarget& target = job.target;
  if (o.scale < 1 || o.scale > 16) {
    return Error::Input("--scale must be 1 to 16");
  }
  if (o.out == "-") {
    // Standard output: a stream in the container that --format names.
    std::string extension = KINEMA_TRY(StreamContainer(o.format));
    if (isatty(STDOUT_FILENO) == 1) {
      return Error::Input("standard output is a terminal: give a file, or a pipe (e.g. | mpv -)");
    }
    target.path = "-";
    target.form = o.format == "wav" ? ExportTarget::Form::kSound : ExportTarget::Form::kVideo;
    target.extension = std::move(extension);
    return {};
  }
  const std::string extension = ExtensionOf(o.out);
  for (const char* image : {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "ppm"}) {
    if (extension == image) {
      return Error::Input(o.out + ": for one picture a frame, give a directory (e.g. frames/); it gets frame-000000.png, ...");
    }
  }
  // An existing directory counts even when its name has a dot in it, such as shots.v2.
  const bool directory = extension.empty() || o.out.back() == '/' || fs::is_directory(o.out);
  target.path = o.out;
  while (directory && target.path.size() > 1 && target.path.back() == '/') target.path.pop_back();
  // The .wav extension is tested before `directory`, so such a name means sound whatever is there.
  target.form = extension == "wav" ? ExportTarget::Form::kSound
                : directory        ? ExportTarget::Form::kPictures
                                   : ExportTarget::Form::kVideo;
  const std::string& out = target.path;
  if (target.form == ExportTarget::Form::kVideo && *VideoKindName(extension) == '\0') {
    return Error::Input(o.out + ": export writes a directory of PNGs, .wav, or a video: " + VideoKindList());
  }
  if (target.form == ExportTarget::Form::kPictures) return CheckPictureDirectory(o, out);
  const OutputPlace place = PlaceOf(out);
  if (place != OutputPlace::kNothing && !o.overwrite) {
    return Error::Input(out + " exists (use --overwrite to replace it)");
  }
  if (place == OutputPlace::kOther) {
    // A FIFO or a device is written into as it is, as standard output is:
    // only a stream that is never sought back in.
    if (extension != "wav" && extension != "mkv" && extension != "webm" && extension != "nut") {
      return Error::Input(out + " is not a regular file: it is written into as it is, and " + VideoKindName(extension) +
                          " is finished by seeking back in its file; give a regular file, or a .mkv, .webm, .nut or "
                          ".wav stream");
    }
    target.asItIs = true;
    // The video writer is given a "pipe:N" name, which has no extension to tell the container by,
    // so it is passed separately. The sound path does not read this field.
    target.extension = extension == "wav" ? "" : extension;
  }
  return {};
}

Status MeasureSound(Export& job) {
  const FilmHeader& h = job.reader.header();
  const SoundFormat format = SoundOf(h);
  // rateHz stays 0, which the later steps take to mean a film without sound.
  if (!format.present) return {};
  // Adding 500 rounds to the nearest hertz: 13,978,900 mHz becomes 13,979.
  job.sound.rateHz = static_cast<int>((format.rateMilliHz + 500) / 1000);
  // Every frame's bytes decode to as many values, whatever they hold.
  SoundDecoder decoder(h);
  std::vector<int16_t> frame;
  // A scratch decoder is used, so the state of the one that later decodes the real sound is
  // untouched.
  decoder.Decode(std::vector<uint8_t>(h.audioBytes, 0), frame);
  job.sound.samples = uint64_t{job.frames.count()} * frame.size();
  return {};
}

SoundReader::SoundReader(Export& job)
    : reader_(job.reader),
      frames_(job.frames),
      decoder_(job.reader.header()),
      next_(job.reader.header().audioFormat == kAdpcm ? 0 : job.frames.first) {}

Status SoundReader::Read(size_t count, std::vector<int16_t>& samples) {
  samples.clear();
  while (samples.size() < count) {
    // Both start at zero, so the first pass decodes a frame. A request may span frames: with 800
    // values in each, asking for 1000 takes 800, decodes the next frame and takes 200, leaving
    // `taken_` at 200.
    if (taken_ == frame_.size()) {
      if (next_ > frames_.last) break;
      KINEMA_TRY(reader_.SoundBytes(next_, bytes_));
      decoder_.Decode(bytes_, frame_);
      // Frames ahead of the range are marked as fully read: for ADPCM and frames 5-7, frames 0 to
      // 4 only advance the decoder's state, and frame 5 is the first to be handed out.
      taken_ = next_++ < frames_.first ? frame_.size() : 0;
      continue;
    }
    const size_t take = std::min(count - samples.size(), frame_.size() - taken_);
    samples.insert(samples.end(), frame_.begin() + static_cast<ptrdiff_t>(taken_),
                   frame_.begin() + static_cast<ptrdiff_t>(taken_ + take));
    taken_ += take;
  }
  return {};
}

Status ChooseVideoTiming(Export& job) {
  const ExportOptions& o = job.options;
  const FilmHeader& h = job.reader.header();
  const FilmSound& sound = job.sound;
  VideoTiming& timing = job.timing;
  if (o.rate != "film" && o.rate != "board") {
    return Error::Input("--rate must be board or film");
  }
  const uint64_t pairs = sound.rateHz ? PairsPerFrame(h) : 0;
  // A film without sound has no board pace to follow, so it falls back to the film rate even under
  // the default.
  const bool board = o.rate == "board" && pairs > 0;
  // Only the film rate is derived from the interval, so a board-paced video is not held to these
  // limits.
  if (!board && (h.frameInterval < film::kMinFrameInterval || h.frameInterval > film::kMaxFrameInterval)) {
    return Error::Input(o.film + ": frame interval " + std::to_string(h.frameInterval) +
            " gives no frame rate for a video (PNG frames and WAV work)");
  }
  auto reduced = [](uint64_t num, uint64_t den, int64_t& n, int64_t& d) {
    const uint64_t g = std::gcd(num, den);
    n = static_cast<int64_t>(num / g);
    d = static_cast<int64_t>(den / g);
  };
  int64_t n = 0, d = 1;
  if (board) {
    const uint64_t milliHz = SoundOf(h).rateMilliHz;
    // Pairs a second over pairs a frame gives frames a second: 22,050,000 mHz and 1470 pairs make
    // 22,050,000 / 1,470,000, reduced to 15/1.
    reduced(milliHz, pairs * 1000, n, d);
    timing.num = static_cast<int>(n);
    timing.den = static_cast<int>(d);
    reduced(milliHz, 1000, timing.soundNum, timing.soundDen);
    return {};
  }
  reduced(60, h.frameInterval, n, d);
  timing.num = static_cast<int>(n);
  timing.den = static_cast<int>(d);
  // Each frame's pairs must last interval / 60 s: 1471 pairs at interval 4 give 88,260 / 4 =
  // 22,065 pairs a second, beside 15 frames a second.
  if (pairs > 0) reduced(pairs * 60, h.frameInterval, timing.soundNum, timing.soundDen);
  return {};
}

bool WrittenByExport(const std::string& name) {
  if (name == "sound.wav") return true;
  // 16 is "frame-", six digits and ".png". Testing the length first keeps size() - 4 from wrapping
  // on short names. The pattern must stay in step with the name the picture writer formats, or
  // export would refuse to replace its own directories.
  if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0) {
    return false;
  }
  return std::all_of(name.begin() + 6, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace kinema::tools
