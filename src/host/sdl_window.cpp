#include "host/sdl_window.h"

#include <algorithm>

namespace kinema::host {

namespace {
constexpr int kShownWidth = 640;   // both modes fill 640 x 480 on the monitor
constexpr int kShownHeight = 480;
}  // namespace

SDL_Rect PictureRect(int width, int height) {
  int scale = std::min(width / kShownWidth, height / kShownHeight);
  int w, h;
  if (scale >= 1) {
    w = kShownWidth * scale;
    h = kShownHeight * scale;
  } else if (width * kShownHeight <= height * kShownWidth) {
    w = std::max(width, 1);
    h = std::max(w * kShownHeight / kShownWidth, 1);
  } else {
    h = std::max(height, 1);
    w = std::max(h * kShownWidth / kShownHeight, 1);
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, std::string* error) {
  auto fail = [&](const char* what) {
    *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display");
  SDL_Rect usable{0, 0, kShownWidth, kShownHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  // Room for the window's frame and title bar.
  int scale = std::clamp(std::min((usable.w - 32) / kShownWidth, (usable.h - 64) / kShownHeight), 1, 3);
  std::unique_ptr<SdlWindow> window(new SdlWindow);
  window->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     kShownWidth * scale, kShownHeight * scale,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window->window_ == nullptr) return fail("cannot open a window");
  SDL_SetWindowMinimumSize(window->window_, kShownWidth / 4, kShownHeight / 4);
  window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (window->renderer_ == nullptr) {
    window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (window->renderer_ == nullptr) return fail("cannot draw in the window");
  window->shown_ = {640, 400, std::vector<uint8_t>(640 * 400 * 3, 0)};
  window->Show(window->shown_);
  return window;
}

SdlWindow::~SdlWindow() {
  if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void SdlWindow::Show(const machine::ScreenImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.rgb.size() < static_cast<size_t>(image.width * image.height * 3)) {
    return;
  }
  if (picture_ == nullptr || pictureWidth_ != image.width || pictureHeight_ != image.height) {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, image.width,
                                 image.height);
    if (picture_ == nullptr) return;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    pictureWidth_ = image.width;
    pictureHeight_ = image.height;
  }
  SDL_UpdateTexture(picture_, nullptr, image.rgb.data(), image.width * 3);
  if (&image != &shown_) shown_ = image;
  Draw(true);
}

void SdlWindow::Redraw() { Draw(true); }

void SdlWindow::Draw(bool present) {
  if (picture_ == nullptr) return;
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  SDL_Rect place = PictureRect(outWidth, outHeight);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);

  bool whole = place.w % pictureWidth_ == 0 && place.h % pictureHeight_ == 0;
  if (whole) {
    SDL_RenderCopy(renderer_, picture_, nullptr, &place);
  } else {
    // Whole multiples first (sharp), then smoothing over the last fraction.
    int wide = std::max(1, (place.w + pictureWidth_ - 1) / pictureWidth_);
    int tall = std::max(1, (place.h + pictureHeight_ - 1) / pictureHeight_);
    int w = pictureWidth_ * wide, h = pictureHeight_ * tall;
    if (enlarged_ == nullptr || enlargedWidth_ != w || enlargedHeight_ != h) {
      if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
      enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
      enlargedWidth_ = w;
      enlargedHeight_ = h;
      if (enlarged_ != nullptr) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    }
    if (enlarged_ != nullptr && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, enlarged_, nullptr, &place);
    } else {
      SDL_RenderCopy(renderer_, picture_, nullptr, &place);
    }
  }
  if (present) SDL_RenderPresent(renderer_);
}

void SdlWindow::ToggleFullScreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Draw(true);
}

machine::ScreenImage SdlWindow::ReadBack() {
  machine::ScreenImage image;
  Draw(false);
  SDL_GetRendererOutputSize(renderer_, &image.width, &image.height);
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(), image.width * 3);
  SDL_RenderPresent(renderer_);
  return image;
}

}  // namespace kinema::host
