/*
 * Supplies pictures from one of two readers: a film reader that steps through frames by number, or
 * a video reader that returns pictures already at the wanted size. Open makes the choice once,
 * fixes width_ and height_ from the plan and may write back to the plan, so it has to run before
 * the rest and after the plan has its size. Film pictures are decoded into the shared buffer
 * screen_ and converted from there to RGB.
 */
#include "encode/picture_source.h"

#include <utility>

#include "media/media_output.h"
#include "run/cores.h"
#include "run/messages.h"

namespace kinema::tools {

using film::kMaxCommentBytes;

Status PictureSource::Open(const EncodeOptions& o, FilmPlan& plan) {
  // A film by its name or its content, as the other tools know it; anything else is FFmpeg's.
  fromFilm_ = o.input != "-" && KnowFilmAt(o.input).kind != film::kNoFile;
  width_ = plan.width;
  height_ = plan.height;
  if (!fromFilm_) {
    video_.SetThreads(ThreadsOrCores(o.threads));
    KINEMA_TRY(video_.Open(o.input, 60, plan.interval));
    if (o.fit != "stretch") {
      // The player's aspect correction shows the picture 1.25 times as wide.
      video_.SetFit(o.fit == "pad" ? VideoSource::Fit::Pad : VideoSource::Fit::Crop, 1.25 * width_ / height_);
    }
    return {};
  }
  KINEMA_TRY(film_.Open(o.input));
  if (const std::string note = film_.KindNote(); !note.empty()) Note(o.quiet, note);
  KINEMA_TRY(film_.CheckReadable());
  const FilmHeader& in = film_.header();
  // Nothing on the film path scales a picture, so a different size is refused here.
  if (PictureWidth(in) != width_ || PictureHeight(in) != height_) {
    return Error::Input(o.input + ": its pictures are " + std::to_string(PictureWidth(in)) + " x " +
            std::to_string(PictureHeight(in)) + ", the film's " + std::to_string(width_) + " x " +
            std::to_string(height_) + " (export it to PNG frames and encode those to change the size)");
  }
  // An interval outside 1 to 60 in the input's header is ignored, and the plan keeps the one it
  // had.
  if (!o.interval && in.frameInterval >= 1 && in.frameInterval <= 60) plan.interval = static_cast<int>(in.frameInterval);
  if (!o.comment) plan.comment = in.comment.substr(0, kMaxCommentBytes);
  return {};
}

uint64_t PictureSource::ExpectedPictures() const {
  return fromFilm_ ? film_.frames().frames() : video_.EstimatedPictures();
}

Result<bool> PictureSource::Next(std::vector<uint8_t>& rgb) {
  if (!fromFilm_) return video_.Next(width_, height_, rgb);
  // nextFrame_ stops at the frame count, so calls after the end go on returning false.
  if (nextFrame_ >= film_.frames().frames()) return false;
  KINEMA_TRY(film_.Picture(nextFrame_++, screen_));
  rgb = RgbOfScreen();
  return true;
}

// Overwrites screen_ but leaves nextFrame_ alone, so a call between two calls of Next does not
// disturb the frame order.
Status PictureSource::FilmPoster(std::vector<uint8_t>& rgb) {
  KINEMA_TRY(film_.Poster(screen_));
  rgb = RgbOfScreen();
  return {};
}

std::vector<uint8_t> PictureSource::RgbOfScreen() const {
  RgbPicture converted;
  ScreenPixelsToRgb(screen_.data(), width_, height_, false, 1, converted);
  // A member of a local is not moved out by a plain return; without std::move the whole picture
  // would be copied.
  return std::move(converted.rgb);
}

std::vector<uint16_t> FilePixelsOfRgb(const std::vector<uint8_t>& rgb) {
  std::vector<uint16_t> picture(rgb.size() / 3);
  for (size_t p = 0; p < picture.size(); ++p) picture[p] = FilePixelOfRgb(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
  return picture;
}

}  // namespace kinema::tools
