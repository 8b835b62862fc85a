// The overlay that the host draws over the bottom of the picture in the
// window: a translucent strip with the state, time and length, frame and
// count, zoom, volume and A-B repeat, and a time bar with the position and
// the A and B marks. It is drawn in the window only, never into the
// emulated screen (video memory, captures, F12 screenshots, the trace).
//
// Text is drawn with SDL2_ttf in DejaVu Sans (fonts-dejavu-core); without
// the font the strip shows the time bar alone. Each of the strip's two texts
// is rendered again only when its words or the font size change.
#pragma once

#include <SDL.h>

#include <string>

#include "dos/player/playback_status.h"

typedef struct _TTF_Font TTF_Font;

namespace kinema::host {

class OverlayPainter {
 public:
  static constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  OverlayPainter() = default;
  ~OverlayPainter();
  OverlayPainter(const OverlayPainter&) = delete;
  OverlayPainter& operator=(const OverlayPainter&) = delete;

  // The strip for a picture `width` pixels wide, ARGB8888 with alpha; kept
  // and painted again only when the status or the width changes.
  SDL_Surface* Paint(const PlaybackStatus& status, int width);
  // The strip's height for a picture `width` pixels wide.
  static int Height(int width);

 private:
  // A text as last rendered.
  struct RenderedText {
    std::string text;
    int fontSize = 0;
    SDL_Surface* surface = nullptr;
  };
  void Text(RenderedText& rendered, const std::string& text, int x, int y, bool right, SDL_Color colour);

  SDL_Surface* surface_ = nullptr;
  RenderedText leftText_, rightText_;
  PlaybackStatus painted_;
  int fontSize_ = 0;
  TTF_Font* font_ = nullptr;
  bool fontTried_ = false;
  bool ttfStarted_ = false;
};

}  // namespace kinema::host
