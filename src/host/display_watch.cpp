#include "host/display_watch.h"

#include <poll.h>

#include <atomic>

#ifdef KINEMA_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace kinema::host {

namespace {
std::atomic<bool> lost{false};
int connection = -1;  // the watched display's socket

#ifdef KINEMA_HAVE_X11
Display* watched = nullptr;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;

int OnIoError(Display* display) {
  if (display == watched) {
    lost = true;
    return 0;  // then OnIoErrorExit, which returns
  }
  return previousIoErrorHandler != nullptr ? previousIoErrorHandler(display) : 0;
}

void OnIoErrorExit(Display*, void*) {}

int OnError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;  // a window that went
  return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}
#endif
}  // namespace

bool WatchDisplay(SDL_Window* window) {
#ifdef KINEMA_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // Every window is watched afresh: a display opened after SDL quit may
  // have the address and the socket of one before it.
  watched = info.info.x11.display;
  connection = ConnectionNumber(watched);
  lost = false;
  if (XIOErrorHandler before = XSetIOErrorHandler(OnIoError); before != OnIoError) previousIoErrorHandler = before;
  XSetIOErrorExitHandler(watched, OnIoErrorExit, nullptr);
  if (XErrorHandler before = XSetErrorHandler(OnError); before != OnError) previousErrorHandler = before;
  return true;
#else
  (void)window;
  return false;
#endif
}

bool DisplayLost() { return lost; }

bool WaitForWindowEvents(int ms) {
  if (connection < 0) return SDL_WaitEventTimeout(nullptr, ms) == 1;
  SDL_PumpEvents();  // takes what Xlib has read already, and sends what it holds
  if (lost || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
  pollfd wait{connection, POLLIN, 0};
  return poll(&wait, 1, ms) > 0;
}

}  // namespace kinema::host
