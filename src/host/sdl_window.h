// The window that shows the emulated screen as a PC-98 monitor would: both
// modes fill a 4:3 picture, so the 640 x 400 mode has pixels 1.2 times as tall
// as wide and the 640 x 480 mode square ones.
//
// By default the picture is shown at the largest whole multiple of 640 x 480
// that fits the window (sharp, centred, black around it). In the 400-line mode
// a line covers 1.2 rows of the window at 1x: rows that lie inside one line
// show it unchanged, and a row shared by two lines blends them by how much of
// the row each covers, so every line keeps a sharp core. A window smaller than
// 640 x 480 shows the picture shrunk to fit.
//
// With a graphics processor the scaling is its work (whole multiples first,
// then smoothing over the last fraction). Where drawing would be done by the
// CPU anyway (no GPU, or OpenGL emulated in software, as on a virtual
// display), the picture is scaled once into the window's own pixels instead.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "host/overlay.h"
#include "machine/machine.h"

namespace kinema::host {

// The place of the picture in a drawable area of `width` x `height` pixels:
// the largest whole multiple of 640 x 480 that fits, or the largest 4:3 area
// when not even one does.
SDL_Rect PictureRect(int width, int height);

class SdlWindow {
 public:
  // Opens the window (hidden behind nothing, focused), or says why it cannot.
  static Result<std::unique_ptr<SdlWindow>> Open(const std::string& title);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows a complete screen image.
  void Show(const machine::ScreenImage& image);
  // Draws the last image again (after a resize or an expose).
  void Redraw();
  void ToggleFullScreen();
  // Shows the overlay for `status` over the picture (null: hides it). The
  // overlay is the window's own: shown() and every capture stay the screen.
  void SetOverlay(const PlaybackStatus* status);
  bool overlayShown() const { return overlayOn_; }
  // True when the pointer at x, y has moved since it was last seen; its first
  // place (where the window appeared under it) is no move.
  bool PointerMovedTo(int x, int y) {
    bool moved = pointerSeen_ && (x != pointerX_ || y != pointerY_);
    pointerSeen_ = true;
    pointerX_ = x;
    pointerY_ = y;
    return moved;
  }
  void SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }
  Uint32 id() const { return SDL_GetWindowID(window_); }
  const machine::ScreenImage& shown() const { return shown_; }
  // What the window shows now, as RGB (tests).
  machine::ScreenImage ReadBack();

 private:
  SdlWindow() = default;
  void Draw(bool present);

  // Lines first..last, pixels left..right of them: what changed (last < 0: nothing).
  struct Changes {
    int first, last, left, right;
  };
  Changes TakeChanges(const machine::ScreenImage& image);

  // Draws lines firstLine..lastLine, pixels leftPixel..rightPixel of them (or all).
  void DrawInSurface(int firstLine, int lastLine, int leftPixel, int rightPixel, bool whole = false);
  void PrepareScaling(int width, int height);
  // Where the overlay lies in a picture's place.
  static SDL_Rect OverlayRect(const SDL_Rect& place);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window's surface is drawn by the CPU
  SDL_Texture* picture_ = nullptr;    // the screen image, one texel a pixel
  SDL_Texture* enlarged_ = nullptr;   // the 400-line picture at whole multiples
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int enlargedWidth_ = 0, enlargedHeight_ = 0;
  machine::ScreenImage shown_;

  OverlayPainter painter_;
  bool overlayOn_ = false;
  PlaybackStatus overlayStatus_;
  SDL_Texture* overlayTexture_ = nullptr;  // with a renderer
  bool overlayDirty_ = false;
  bool pointerSeen_ = false;
  int pointerX_ = 0, pointerY_ = 0;

  // Drawing by the CPU: for each row and column of the picture's place, the
  // screen line(s) and pixel it shows.
  struct RowSource {
    int line;        // the line the row shows, or the upper of two
    int lowerShare;  // 0..256: the share of the line below, for a shared row
  };
  std::vector<RowSource> rows_;
  std::vector<int> columns_;
  int columnRepeat_ = 0;  // k when column x shows pixel x / k, else 0
  SDL_Rect place_{};
  int scaledFor_[4] = {0, 0, 0, 0};  // picture width and height, window width and height
  bool drawnOnce_ = false;
  std::vector<uint32_t> packed_;     // the picture in the window's pixel format
  std::vector<uint32_t> mixed_;      // a row shared by two lines
  std::vector<uint32_t> rowPixels_;  // a row on its way to an unusual format
};

}  // namespace kinema::host
