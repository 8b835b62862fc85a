// The window that shows the emulated screen as a PC-98 monitor would: both
// modes fill a 4:3 picture, so the 640 x 400 mode has pixels 1.2 times as tall
// as wide and the 640 x 480 mode square ones.
//
// By default the picture is shown at the largest whole multiple of 640 x 480
// that fits the window (sharp, centred, black around it). The 400-line mode is
// first enlarged by whole multiples in each direction and then brought to its
// height with smoothing, so every line keeps a sharp core. A window smaller
// than 640 x 480 shows the picture shrunk to fit.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "machine/machine.h"

namespace kinema::host {

// The place of the picture in a drawable area of `width` x `height` pixels:
// the largest whole multiple of 640 x 480 that fits, or the largest 4:3 area
// when not even one does.
SDL_Rect PictureRect(int width, int height);

class SdlWindow {
 public:
  // Opens the window (hidden behind nothing, focused); null with `error` set.
  static std::unique_ptr<SdlWindow> Open(const std::string& title, std::string* error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows a complete screen image.
  void Show(const machine::ScreenImage& image);
  // Draws the last image again (after a resize or an expose).
  void Redraw();
  void ToggleFullScreen();
  Uint32 id() const { return SDL_GetWindowID(window_); }
  const machine::ScreenImage& shown() const { return shown_; }
  // What the window shows now, as RGB (tests).
  machine::ScreenImage ReadBack();

 private:
  SdlWindow() = default;
  void Draw(bool present);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;    // the screen image, one texel a pixel
  SDL_Texture* enlarged_ = nullptr;   // the 400-line picture at whole multiples
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int enlargedWidth_ = 0, enlargedHeight_ = 0;
  machine::ScreenImage shown_;
};

}  // namespace kinema::host
