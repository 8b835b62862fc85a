/*
 * Paints the status strip into one surface that the painter owns, keeps and hands out by pointer,
 * so a caller must not free it and loses it when the width changes. Paint returns the kept strip
 * while status and width are the same; otherwise it lays the background, then the two texts, then
 * the time bar over them. All sizes scale with the width. Without a font the texts are left out
 * and the bar is still drawn.
 */
#include "host/overlay.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "host/playback_view.h"

namespace kinema::host {

namespace {
// Sizes are given for a picture 640 pixels wide: 15 becomes 30 at 1280, and 2 at width 64 would
// round down to 0, so 1 is the least.
int Scaled(int width, int pixels) { return std::max(1, pixels * width / 640); }

// SDL_FillRect overwrites colour and alpha without blending, so the background fill also wipes the
// strip painted before.
void Fill(SDL_Surface* surface, int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a = 255) {
  SDL_Rect rect{x, y, w, h};
  SDL_FillRect(surface, &rect, SDL_MapRGBA(surface->format, r, g, b, a));
}
}  // namespace

OverlayPainter::~OverlayPainter() {
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
  for (RenderedText* rendered : {&leftText_, &rightText_}) {
    if (rendered->surface != nullptr) SDL_FreeSurface(rendered->surface);
  }
  // The font must be closed before TTF_Quit shuts the library down.
  if (font_ != nullptr) TTF_CloseFont(font_);
  if (ttfStarted_) TTF_Quit();
}

int OverlayPainter::Height(int width) { return Scaled(width, 44); }

void OverlayPainter::Text(RenderedText& rendered, const std::string& text, int x, int y, bool right, SDL_Color colour) {
  if (font_ == nullptr) return;
  // The colour is not compared, so each RenderedText has to keep to one colour. A failed rendering
  // leaves a null surface and is tried again at the next paint.
  if (rendered.surface == nullptr || rendered.text != text || rendered.fontSize != fontSize_) {
    if (rendered.surface != nullptr) SDL_FreeSurface(rendered.surface);
    rendered.surface = TTF_RenderUTF8_Blended(font_, text.c_str(), colour);
    rendered.text = text;
    rendered.fontSize = fontSize_;
    if (rendered.surface == nullptr) return;
    SDL_SetSurfaceBlendMode(rendered.surface, SDL_BLENDMODE_BLEND);
  }
  SDL_Surface* words = rendered.surface;
  SDL_Rect at{right ? x - words->w : x, y, words->w, words->h};
  SDL_BlitSurface(words, nullptr, surface_, &at);
}

SDL_Surface* OverlayPainter::Paint(const PlaybackStatus& status, int width) {
  width = std::max(width, 64);
  const int height = Height(width);
  if (surface_ != nullptr && surface_->w == width && status == painted_) return surface_;
  if (surface_ == nullptr || surface_->w != width) {
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) return nullptr;
  }
  const int size = Scaled(width, 15);
  if (!fontTried_) {
    fontTried_ = true;
    ttfStarted_ = TTF_Init() == 0;
  }
  // The size is noted even when the font cannot be opened, so a missing file is tried again only
  // when the size changes, not at every paint.
  if (ttfStarted_ && fontSize_ != size) {
    if (font_ != nullptr) TTF_CloseFont(font_);
    font_ = TTF_OpenFont(kFontPath, size);
    fontSize_ = size;
  }
  painted_ = status;
  SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
  Fill(surface_, 0, 0, width, height, 0, 0, 0, 170);
  SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_BLEND);

  const int margin = Scaled(width, 10);
  const char* phase = status.phase == PlaybackStatus::Phase::Poster   ? "Poster"
                      : status.phase == PlaybackStatus::Phase::Paused ? "Paused"
                                                                      : "Playing";
  const SDL_Color white{255, 255, 255, 255}, grey{200, 200, 200, 255};
  const std::string frames = "frame " + std::to_string(status.frame) + " / " + std::to_string(status.frameCount);
  const std::string hint = NextStepHint(status);
  // At the poster the strip says how to go on, in the place of the time.
  std::string left = hint.empty() ? std::string(phase) + "   " + FilmTime(status.frame, status.frameInterval) + " / " +
                                        FilmTime(status.frameCount, status.frameInterval) + "   " + frames
                                  : std::string(phase) + "   " + hint;
  std::string right = std::string(hint.empty() ? "" : frames + "   ") + (status.abRepeat ? "A-B repeat   " : "") +
                      "zoom " + std::to_string(status.zoom) + "x   volume " + std::to_string(status.volume);
  Text(leftText_, left, margin, Scaled(width, 4), false, white);
  Text(rightText_, right, width - margin, Scaled(width, 4), true, grey);

  // The time bar: the track, the part played, the A and B marks.
  const int barX = margin, barW = width - 2 * margin, barH = Scaled(width, 5);
  // At width 640 the strip is 44 high and the bar covers rows 32 to 36; the marks, 11 high, stand
  // out above and below it.
  const int barY = height - Scaled(width, 12);
  Fill(surface_, barX, barY, barW, barH, 90, 90, 90);
  // With a bar of 620 pixels from x 10, frame 50 of 100 lands at 10 + 310 = 320. The product is
  // taken in 64 bits so that long films do not overflow it.
  auto at = [&](int frame) {
    int count = std::max(status.frameCount, 1);
    return barX + static_cast<int>(static_cast<int64_t>(std::clamp(frame, 0, count)) * barW / count);
  };
  // Frames count from 0, so one is added: the last frame, 99 of 100, fills the bar.
  Fill(surface_, barX, barY, at(status.frame + 1) - barX, barH, 255, 255, 255);
  const int markW = Scaled(width, 2), markH = Scaled(width, 11);
  // An A point of 0 may just be unset, so it is marked only while A-B repeat is on.
  if (status.pointA != 0 || status.abRepeat) {
    Fill(surface_, at(status.pointA), barY + barH / 2 - markH / 2, markW, markH, 255, 210, 0);
  }
  if (status.pointB != 0) Fill(surface_, at(status.pointB), barY + barH / 2 - markH / 2, markW, markH, 0, 200, 255);
  return surface_;
}

}  // namespace kinema::host
