/*
 * Empties SDL's event queue and sorts what it finds: some host keys act on the window at once,
 * other events become flags for the caller, and the remaining keys go to the emulated keyboard. A
 * key is looked up as a host action first, and as a PC-98 key only when it is none.
 */
#include "host/window_input.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/key_mapping.h"
#include "film/png_file.h"

namespace kinema::host {

// SDL's masks cover the left and right keys alike. Other bits are dropped, so Left Shift with Num
// Lock on gives kShiftHeld alone.
uint16_t KeyModifiersOf(uint16_t sdlModifiers) {
  uint16_t held = 0;
  if ((sdlModifiers & KMOD_SHIFT) != 0) held |= kShiftHeld;
  if ((sdlModifiers & KMOD_ALT) != 0) held |= kAltHeld;
  if ((sdlModifiers & KMOD_GUI) != 0) held |= kGuiHeld;
  return held;
}

// Gaps are filled: with 0001 and 0003 taken, the next is 0002. After 9999 path stays empty, which
// marks the failure.
void SaveScreenshot(const SdlWindow& window) {
  char name[64];
  std::string path;
  for (int n = 1; n < 10000; ++n) {
    std::snprintf(name, sizeof name, "kinema-screenshot-%04d.png", n);
    if (access(name, F_OK) != 0) {
      path = name;
      break;
    }
  }
  char cwd[4096];
  std::string where = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
  // Every name taken: said with no reason after the colon.
  const Status saved = path.empty() ? Status(Error::Output({})) : WritePng(path, window.shown());
  if (!saved) {
    std::fprintf(stderr, "kinema: cannot save the screenshot %s: %s\n", where.c_str(), saved.error().message().c_str());
  } else {
    std::fprintf(stderr, "kinema: screenshot saved to %s\n", where.c_str());
  }
}

WindowInput ReadWindowEvents(SdlWindow& window, machine::KeyboardBios& keyboard) {
  WindowInput input;
  bool redraw = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        input.closed = true;
        // Leaves at once, so later events stay queued and a noted redraw is not done.
        return input;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          input.closed = true;
          return input;
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw = true;
        }
        break;
      case SDL_KEYDOWN: {
        // SDL's scancodes are the keys' USB HID usages.
        const uint16_t key = static_cast<uint16_t>(event.key.keysym.scancode);
        const uint16_t modifiers = KeyModifiersOf(event.key.keysym.mod);
        switch (HostActionOfKey(key, modifiers)) {
          case HostAction::ToggleFullScreen:
            // A held key acts once; its repeats still end here and do not reach the emulated
            // keyboard.
            if (!event.key.repeat) window.ToggleFullScreen();
            break;
          case HostAction::Screenshot:
            if (!event.key.repeat) SaveScreenshot(window);
            break;
          case HostAction::CycleOverlay:
            if (!event.key.repeat) input.overlayCycled = true;
            break;
          case HostAction::NextFilm:
          case HostAction::PreviousFilm:
            // The last press wins and steps do not add up: Alt+Right twice in one call gives 1.
            if (!event.key.repeat) input.filmStep = HostActionOfKey(key, modifiers) == HostAction::NextFilm ? 1 : -1;
            break;
          case HostAction::None:
            // The PC-98 keyboard repeats a held key too.
            if (auto scan = Pc98ScanCodeOfKey(key, modifiers)) {
              keyboard.PressInTurn(*scan, event.key.repeat != 0);
              input.keyCame = true;
            }
            break;
        }
        break;
      }
      case SDL_MOUSEMOTION:
        if (window.PointerMovedTo(event.motion.x, event.motion.y)) input.pointerMoved = true;
        break;
      default:
        break;
    }
  }
  // One redraw serves however many exposes and size changes came.
  if (redraw) window.Redraw();
  return input;
}

}  // namespace kinema::host
