// The X display under the SDL window, watched so that losing it (the X server
// killed, the connection broken) is a way out of the program like closing the
// window, not Xlib's exit(1) in the middle of a frame.
//
// Xlib calls the I/O error handler when the connection breaks, then the
// display's exit handler, which exits by default. Here the exit handler
// returns instead, so Xlib marks the display dead and every later call on it
// returns at once; the window host then drops the window part and leads the
// player out through its quit path. Errors of requests on a window that is
// already gone (a wake-up sent to the window just closed) are ignored; every
// other X error goes to the handler that was there before.
//
// The wait for the window's events is a poll of the X connection itself, not
// SDL's wait, which would have SDL send wake-up events to the window through a
// second connection (the source of BadWindow errors when the window goes).
#pragma once

#include <SDL.h>

namespace kinema::host {

// Watches the display of `window` (X11 only; false under another driver).
bool WatchDisplay(SDL_Window* window);
// True once the watched display's connection has broken.
bool DisplayLost();
// Waits up to `ms` for events of the window; true when some are waiting.
bool WaitForWindowEvents(int ms);

}  // namespace kinema::host
