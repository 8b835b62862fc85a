#include "host/sdl_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef KINEMA_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace kinema::host {

namespace {
constexpr int kShownWidth = 640;  // both modes fill 640 x 480 on the monitor
constexpr int kShownHeight = 480;

// True when the renderer draws through OpenGL done by the CPU (Mesa's
// llvmpipe and the like, as on a virtual display).
bool DrawsWithSoftwareGl(SDL_Renderer* renderer) {
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) return false;  // the user chose
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  if (SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const unsigned char* name = getString(0x1F01);  // GL_RENDERER
  if (name == nullptr) return false;
  std::string rendererName(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (rendererName.find(software) != std::string::npos) return true;
  }
  return false;
}
// True when the window's X server offers no direct rendering (none of DRI3,
// DRI2 or NVIDIA's NV-GLX, as on Xvfb): any OpenGL there is done by the CPU,
// so loading it only to find that out is skipped.
bool XServerRendersInSoftware(SDL_Window* window) {
#ifdef KINEMA_HAVE_X11
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) return false;  // the user chose
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return false;
  }
  return true;
#else
  (void)window;
  return false;
#endif
}

// RGB bytes to 32-bit pixels with 8-bit channels at the given shifts. The
// usual 0x00RRGGBB layout is the bytes of a 4-byte load turned round.
void PackPixels(const uint8_t* rgb, uint32_t* out, int count, uint32_t alpha, int rShift, int gShift, int bShift) {
  int x = 0;
  if (rShift == 16 && gShift == 8 && bShift == 0) {
    for (; x + 1 < count; ++x) {  // the last pixel would load a byte beyond the line
      uint32_t word;
      std::memcpy(&word, rgb + 3 * x, 4);
      out[x] = alpha | (__builtin_bswap32(word) >> 8);
    }
  }
  for (; x < count; ++x) {
    out[x] = alpha | static_cast<uint32_t>(rgb[3 * x]) << rShift | static_cast<uint32_t>(rgb[3 * x + 1]) << gShift |
             static_cast<uint32_t>(rgb[3 * x + 2]) << bShift;
  }
}

// Two lines of 32-bit pixels mixed channel by channel: the share of the
// lower line is lowerShare / 256. Every sum fits 16 bits (255 x 256 + 128),
// so sixteen channels go in one step of 16-bit lanes.
typedef uint8_t ChannelBytes __attribute__((vector_size(16)));
typedef uint16_t ChannelSums __attribute__((vector_size(32)));
void BlendPixels(const uint32_t* upper, const uint32_t* lower, uint32_t* out, int count, uint32_t lowerShare) {
  const uint16_t down = static_cast<uint16_t>(lowerShare), up = static_cast<uint16_t>(256 - lowerShare);
  const uint8_t* a = reinterpret_cast<const uint8_t*>(upper);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(lower);
  uint8_t* mixed = reinterpret_cast<uint8_t*>(out);
  const int n = 4 * count;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    ChannelBytes x, y;
    std::memcpy(&x, a + i, 16);
    std::memcpy(&y, b + i, 16);
    const ChannelSums sum =
        __builtin_convertvector(x, ChannelSums) * up + __builtin_convertvector(y, ChannelSums) * down + 128;
    const ChannelBytes result = __builtin_convertvector(sum >> 8, ChannelBytes);
    std::memcpy(mixed + i, &result, 16);
  }
  for (; i < n; ++i) mixed[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * up + b[i] * down + 128) >> 8);
}

// Each of `count` pixels `times` times over, side by side.
template <int kTimes>
void RepeatPixels(const uint32_t* in, uint32_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < kTimes; ++k) out[kTimes * i + k] = in[i];
  }
}

// Twice over, four pixels in and eight out a step.
typedef uint32_t FourPixels __attribute__((vector_size(16)));
void DoublePixels(const uint32_t* in, uint32_t* out, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    FourPixels four;
    std::memcpy(&four, in + i, 16);
#if defined(__clang__)
    const FourPixels low = __builtin_shufflevector(four, four, 0, 0, 1, 1);
    const FourPixels high = __builtin_shufflevector(four, four, 2, 2, 3, 3);
#else
    const FourPixels low = __builtin_shuffle(four, FourPixels{0, 0, 1, 1});
    const FourPixels high = __builtin_shuffle(four, FourPixels{2, 2, 3, 3});
#endif
    std::memcpy(out + 2 * i, &low, 16);
    std::memcpy(out + 2 * i + 4, &high, 16);
  }
  RepeatPixels<2>(in + i, out + 2 * i, count - i);
}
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

Result<std::unique_ptr<SdlWindow>> SdlWindow::Open(const std::string& title) {
  // KINEMA_VIDEO=window asked for what cannot be had here: a usage error, as a bad setting is.
  auto fail = [](const char* what) { return Error::Usage(std::string(what) + ": " + SDL_GetError()); };
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display");
  // Without a display SDL falls back on drivers that show nothing; a window
  // there would wait for keys that no one can type. Only asked for by name
  // (SDL_VIDEODRIVER) are they taken.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      (named == nullptr || std::strcmp(named, driver) != 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Error::Usage(std::string("no display: SDL found only its \"") + driver + "\" video driver, which shows nothing");
  }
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
  if (!XServerRendersInSoftware(window->window_)) {
    window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  }
  SDL_RendererInfo info;
  if (window->renderer_ != nullptr &&
      (DrawsWithSoftwareGl(window->renderer_) ||
       (SDL_GetRendererInfo(window->renderer_, &info) == 0 && std::strcmp(info.name, "software") == 0))) {
    SDL_DestroyRenderer(window->renderer_);
    window->renderer_ = nullptr;
  }
  if (window->renderer_ == nullptr) {
    // The window's own pixels, shown the plain way (not through that GL).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window->window_) == nullptr) return fail("cannot draw in the window");
  }
  window->shown_ = {640, 400, std::vector<uint8_t>(640 * 400 * 3, 0)};
  window->Show(window->shown_);
  return window;
}

SdlWindow::~SdlWindow() {
  if (overlayTexture_ != nullptr) SDL_DestroyTexture(overlayTexture_);
  if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void SdlWindow::Show(const machine::ScreenImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.rgb.size() < static_cast<size_t>(image.width * image.height * 3)) {
    return;
  }
  const bool same = &image == &shown_;
  const bool sameSize = image.width == shown_.width && image.height == shown_.height;
  if (renderer_ == nullptr) {
    // Only what changed is drawn again.
    if (!same && sameSize && drawnOnce_) {
      const Changes changes = TakeChanges(image);
      if (changes.last >= 0) DrawInSurface(changes.first, changes.last, changes.left, changes.right);
      return;
    }
    if (!same) shown_ = image;
    DrawInSurface(0, image.height - 1, 0, image.width - 1);
    return;
  }
  if (!same && sameSize && picture_ != nullptr) {
    // Only the lines that changed go up into the texture.
    const Changes changes = TakeChanges(image);
    if (changes.last < 0) return;
    const int lineBytes = image.width * 3;
    const SDL_Rect lines{0, changes.first, image.width, changes.last - changes.first + 1};
    SDL_UpdateTexture(picture_, &lines, shown_.rgb.data() + static_cast<size_t>(changes.first) * lineBytes, lineBytes);
    Draw(true);
    return;
  }
  if (!same) shown_ = image;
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
  Draw(true);
}

// The lines that differ, between the leftmost and rightmost pixel that
// differs in any of them; what differs is copied into shown_.
SdlWindow::Changes SdlWindow::TakeChanges(const machine::ScreenImage& image) {
  Changes changes{image.height, -1, image.width, 0};
  const size_t lineBytes = static_cast<size_t>(image.width) * 3;
  for (int line = 0; line < image.height; ++line) {
    const uint8_t* now = image.rgb.data() + line * lineBytes;
    uint8_t* before = shown_.rgb.data() + line * lineBytes;
    if (std::memcmp(now, before, lineBytes) == 0) continue;
    changes.first = std::min(changes.first, line);
    changes.last = line;
    size_t l = 0, r = lineBytes;
    while (l + 8 <= r && std::memcmp(now + l, before + l, 8) == 0) l += 8;
    while (r >= l + 8 && std::memcmp(now + r - 8, before + r - 8, 8) == 0) r -= 8;
    changes.left = std::min(changes.left, static_cast<int>(l / 3));
    changes.right = std::max(changes.right, static_cast<int>((r - 1) / 3));
    std::memcpy(before + l, now + l, r - l);
  }
  return changes;
}

void SdlWindow::Redraw() {
  if (renderer_ == nullptr) DrawInSurface(0, shown_.height - 1, 0, shown_.width - 1, true);
  else Draw(true);
}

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
  if (overlayOn_) {
    SDL_Rect strip = OverlayRect(place);
    SDL_Surface* painted = painter_.Paint(overlayStatus_, strip.w);
    int textureWidth = 0;
    if (overlayTexture_ != nullptr) SDL_QueryTexture(overlayTexture_, nullptr, nullptr, &textureWidth, nullptr);
    if (painted != nullptr && (overlayDirty_ || overlayTexture_ == nullptr || textureWidth != painted->w)) {
      if (overlayTexture_ != nullptr) SDL_DestroyTexture(overlayTexture_);
      overlayTexture_ = SDL_CreateTextureFromSurface(renderer_, painted);
      if (overlayTexture_ != nullptr) SDL_SetTextureBlendMode(overlayTexture_, SDL_BLENDMODE_BLEND);
      overlayDirty_ = false;
    }
    if (overlayTexture_ != nullptr) SDL_RenderCopy(renderer_, overlayTexture_, nullptr, &strip);
  }
  if (present) SDL_RenderPresent(renderer_);
}

SDL_Rect SdlWindow::OverlayRect(const SDL_Rect& place) {
  int height = std::min(OverlayPainter::Height(place.w), place.h);
  return {place.x, place.y + place.h - height, place.w, height};
}

void SdlWindow::SetOverlay(const PlaybackStatus* status) {
  if (status == nullptr) {
    if (!overlayOn_) return;
    overlayOn_ = false;
    Redraw();
    return;
  }
  if (overlayOn_ && *status == overlayStatus_) return;
  overlayOn_ = true;
  overlayStatus_ = *status;
  overlayDirty_ = true;
  if (renderer_ != nullptr) Draw(true);
  else DrawInSurface(shown_.height - 1, shown_.height - 1, 0, shown_.width - 1);  // the strip's lines, see there
}

// Which screen line and pixel each row and column of the place shows. A row
// spans [top, bottom) in lines; inside one line it shows that line, across a
// line's edge it blends the two by their shares of the row.
void SdlWindow::PrepareScaling(int width, int height) {
  place_ = PictureRect(width, height);
  int lines = shown_.height, pixels = shown_.width;
  rows_.assign(static_cast<size_t>(place_.h), {0, 0});
  for (int y = 0; y < place_.h; ++y) {
    // In 1/place_.h of a line: the row covers [y * lines, (y + 1) * lines).
    int64_t top = static_cast<int64_t>(y) * lines, bottom = top + lines;
    int line = static_cast<int>(top / place_.h);
    int64_t edge = static_cast<int64_t>(line + 1) * place_.h;
    if (lines > place_.h) {
      rows_[y] = {std::min(static_cast<int>((top + bottom) / 2 / place_.h), lines - 1), 0};  // shrunk: nearest
    } else if (bottom <= edge || line + 1 >= lines) {
      rows_[y] = {line, 0};
    } else {
      rows_[y] = {line, static_cast<int>((bottom - edge) * 256 / lines)};
    }
  }
  columns_.resize(static_cast<size_t>(place_.w));
  columnRepeat_ = place_.w % pixels == 0 ? place_.w / pixels : 0;
  for (int x = 0; x < place_.w; ++x) {
    columns_[x] = std::min(static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * pixels / (2 * place_.w)), pixels - 1);
    if (columnRepeat_ != 0 && columns_[x] != x / columnRepeat_) columnRepeat_ = 0;
  }
  scaledFor_[0] = pixels;
  scaledFor_[1] = lines;
  scaledFor_[2] = width;
  scaledFor_[3] = height;
}

void SdlWindow::DrawInSurface(int firstLine, int lastLine, int leftPixel, int rightPixel, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  if (scaledFor_[0] != shown_.width || scaledFor_[1] != shown_.height || scaledFor_[2] != surface->w ||
      scaledFor_[3] != surface->h) {
    PrepareScaling(surface->w, surface->h);
    whole = true;
  }
  if (whole) {
    firstLine = 0;
    lastLine = shown_.height - 1;
    leftPixel = 0;
    rightPixel = shown_.width - 1;
  }
  // Under the overlay the picture is drawn afresh, whole lines, and the
  // overlay blended over it again.
  const SDL_Rect strip = OverlayRect(place_);
  if (overlayOn_ && !whole && strip.h > 0) {
    firstLine = std::min(firstLine, rows_[static_cast<size_t>(strip.y - place_.y)].line);
    lastLine = shown_.height - 1;
    leftPixel = 0;
    rightPixel = shown_.width - 1;
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const SDL_PixelFormat* format = surface->format;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(format, 0, 0, 0));  // the border
  // The usual 32-bit pixel with 8-bit channels is put together here; any
  // other format is converted by SDL from 32-bit RGB.
  bool direct = format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
  const uint32_t alpha = direct ? format->Amask : 0;
  const int rShift = direct ? format->Rshift : 16, gShift = direct ? format->Gshift : 8;
  const int bShift = direct ? format->Bshift : 0;
  const int pixels = shown_.width, width = place_.w;
  const size_t lineBytes = static_cast<size_t>(pixels) * 3;
  packed_.resize(static_cast<size_t>(pixels) * shown_.height);
  const int span = rightPixel - leftPixel + 1;
  for (int line = firstLine; line <= lastLine; ++line) {
    PackPixels(shown_.rgb.data() + line * lineBytes + leftPixel * 3,
               packed_.data() + static_cast<size_t>(line) * pixels + leftPixel, span, alpha, rShift, gShift, bShift);
  }
  // The columns of the window that show pixels leftPixel..rightPixel.
  int x0 = 0, x1 = width - 1;
  while (x0 < width && columns_[x0] < leftPixel) ++x0;
  while (x1 >= 0 && columns_[x1] > rightPixel) --x1;
  const int columnsDrawn = x1 - x0 + 1;
  mixed_.resize(static_cast<size_t>(pixels));
  rowPixels_.resize(static_cast<size_t>(width));
  const int* columns = columns_.data();
  const uint32_t* lastSource = nullptr;
  int top = -1, bottom = -1;
  for (int y = 0; y < place_.h && columnsDrawn > 0; ++y) {
    const RowSource source = rows_[y];
    int lowest = source.lowerShare != 0 ? source.line + 1 : source.line;
    if (lowest < firstLine || source.line > lastLine) continue;
    if (top < 0) top = y;
    bottom = y;
    const uint32_t* line = packed_.data() + static_cast<size_t>(source.line) * pixels;
    if (source.lowerShare != 0) {
      BlendPixels(line + leftPixel, line + pixels + leftPixel, mixed_.data() + leftPixel, span,
                  static_cast<uint32_t>(source.lowerShare));
      line = mixed_.data();
    }
    uint8_t* row = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(place_.y + y) * surface->pitch +
                   static_cast<size_t>(place_.x) * format->BytesPerPixel;
    uint32_t* out = direct ? reinterpret_cast<uint32_t*>(row) : rowPixels_.data();
    if (line == lastSource && direct) {
      std::memcpy(out + x0, reinterpret_cast<uint32_t*>(row - surface->pitch) + x0,
                  static_cast<size_t>(columnsDrawn) * 4);  // the same line once more
    } else if (width == pixels) {
      std::memcpy(out + x0, line + x0, static_cast<size_t>(columnsDrawn) * 4);
    } else if (columnRepeat_ == 2) {
      DoublePixels(line + leftPixel, out + x0, span);  // x0 = 2 x leftPixel, x1 = 2 x rightPixel + 1
    } else if (columnRepeat_ == 3) {
      RepeatPixels<3>(line + leftPixel, out + x0, span);
    } else {
      for (int x = x0; x <= x1; ++x) out[x] = line[columns[x]];
    }
    if (!direct) {
      SDL_ConvertPixels(columnsDrawn, 1, SDL_PIXELFORMAT_RGB888, out + x0, width * 4, format->format,
                        row + x0 * format->BytesPerPixel, surface->pitch);
    }
    lastSource = source.lowerShare == 0 ? line : nullptr;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  drawnOnce_ = true;
  if (overlayOn_ && strip.h > 0) {
    if (SDL_Surface* painted = painter_.Paint(overlayStatus_, strip.w)) {
      SDL_Rect at = strip;
      SDL_BlitSurface(painted, nullptr, surface, &at);
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (top >= 0) {
    SDL_Rect changed{place_.x + x0, place_.y + top, columnsDrawn, bottom - top + 1};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
}

void SdlWindow::ToggleFullScreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

machine::ScreenImage SdlWindow::ReadBack() {
  machine::ScreenImage image;
  if (renderer_ == nullptr) {
    DrawInSurface(0, shown_.height - 1, 0, shown_.width - 1, true);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return image;
    image.width = surface->w;
    image.height = surface->h;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB24, image.rgb.data(), image.width * 3);
    return image;
  }
  Draw(false);
  SDL_GetRendererOutputSize(renderer_, &image.width, &image.height);
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(), image.width * 3);
  SDL_RenderPresent(renderer_);
  return image;
}

}  // namespace kinema::host
