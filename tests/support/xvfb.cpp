#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/films.h"
#include "support/run.h"

namespace kinema::testing {

namespace {

std::vector<std::string> Environment(const VirtualDisplay& display, const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> environment = EnvironmentWithoutKinema();
  environment.erase("WAYLAND_DISPLAY");
  environment["DISPLAY"] = display.name();
  environment["SDL_VIDEODRIVER"] = "x11";
  for (const auto& [key, value] : extra) environment[key] = value;
  return EnvironmentStrings(environment);
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number when it is ready for clients.
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < giveUp && poll(&wait, 1, 200) >= 0) {
    if (!(wait.revents & (POLLIN | POLLHUP))) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

pid_t SpawnOnDisplay(const VirtualDisplay& display, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& cwd, const std::string& outPath,
                     const std::string& errPath) {
  std::vector<std::string> envStrings = Environment(display, env);
  std::vector<std::string> argStrings = args;
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    int out = outPath.empty() ? devnull : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    int err = errPath.empty() ? devnull : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

int WaitChild(pid_t pid, int timeoutMs) {
  if (pid <= 0) return -1;
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > giveUp) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool RunOnDisplay(const VirtualDisplay& display, const std::vector<std::string>& args, std::string* out,
                  int timeoutMs) {
  TempDir scratch;
  std::string outPath = scratch / "out";
  std::vector<std::string> command = {"sh", "-c", "exec \"$@\" > \"$0\"", outPath};
  command.insert(command.end(), args.begin(), args.end());
  int code = WaitChild(SpawnOnDisplay(display, command), timeoutMs);
  if (out != nullptr) {
    Bytes bytes = std::filesystem::exists(outPath) ? ReadFile(outPath) : Bytes{};
    out->assign(bytes.begin(), bytes.end());
    while (!out->empty() && std::isspace(static_cast<unsigned char>(out->back()))) out->pop_back();
  }
  return code == 0;
}

unsigned long FindWindow(const VirtualDisplay& display, const std::string& title) {
  // Only a mapped window: one that is named but not yet shown, or one whose
  // program is ending, is not the window to look at or type at.
  std::string out;
  if (!RunOnDisplay(display, {"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, &out, 60000)) {
    return 0;
  }
  return std::strtoul(out.c_str(), nullptr, 10);
}

bool WaitForWindowGone(const VirtualDisplay& display, unsigned long window, int timeoutMs) {
  const std::string id = std::to_string(window);
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < giveUp) {
    std::string out;  // the mapped windows, one id a line (none: empty)
    RunOnDisplay(display, {"xdotool", "search", "--onlyvisible", "--name", "."}, &out);
    bool shown = false;
    for (size_t start = 0; start < out.size();) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      shown = shown || out.compare(start, end - start, id) == 0;
      start = end + 1;
    }
    if (!shown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string WindowName(const VirtualDisplay& display, unsigned long window) {
  std::string out;
  if (!RunOnDisplay(display, {"xdotool", "getwindowname", std::to_string(window)}, &out)) return "";
  return out;
}

namespace {

// One client message over a connection of its own, through libX11 loaded at
// run time, so that the tests need no X library to link. The message is
// about `window`; with `toWindowManager` it goes to the root window, where
// the window manager listens, else to the window itself. `type` and `first`
// are atom names; `second` is the message's second number.
bool SendClientMessage(const VirtualDisplay& display, unsigned long window, bool toWindowManager, const char* type,
                       const char* first, long second) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  bool ok = false;
  if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
    if (Display* x = openDisplay(display.name().c_str())) {
      XEvent event;
      std::memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = internAtom(x, type, False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = first != nullptr ? static_cast<long>(internAtom(x, first, False)) : CurrentTime;
      event.xclient.data.l[1] = second;
      ok = toWindowManager ? sendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
                                       &event) != 0
                           : sendEvent(x, window, False, NoEventMask, &event) != 0;
      flush(x);
      closeDisplay(x);
    }
  }
  dlclose(x11);
  return ok;
}

}  // namespace

// A WM_DELETE_WINDOW message, which is what a close button sends.
bool RequestClose(const VirtualDisplay& display, unsigned long window) {
  return SendClientMessage(display, window, false, "WM_PROTOCOLS", "WM_DELETE_WINDOW", CurrentTime);
}

// _NET_CLOSE_WINDOW to the root: the window manager then sends
// WM_DELETE_WINDOW (and pings). Source 2: from a pager or a taskbar, a person.
bool RequestCloseThroughWindowManager(const VirtualDisplay& display, unsigned long window) {
  return SendClientMessage(display, window, true, "_NET_CLOSE_WINDOW", nullptr, 2);
}

// What the X server holds for the window, read as a client does (XGetImage).
bool CaptureWindow(const VirtualDisplay& display, unsigned long window, machine::ScreenImage& image) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto attributes = reinterpret_cast<Status (*)(Display*, Window, XWindowAttributes*)>(dlsym(x11, "XGetWindowAttributes"));
  auto getImage = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
      dlsym(x11, "XGetImage"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  bool ok = false;
  if (openDisplay && attributes && getImage && closeDisplay) {
    if (Display* x = openDisplay(display.name().c_str())) {
      XWindowAttributes info;
      if (attributes(x, window, &info) != 0) {
        XImage* shot = getImage(x, window, 0, 0, static_cast<unsigned>(info.width), static_cast<unsigned>(info.height),
                                ~0UL, ZPixmap);
        if (shot != nullptr && shot->bits_per_pixel == 32) {
          auto shift = [](unsigned long mask) {
            int n = 0;
            while (mask != 0 && (mask & 1) == 0) {
              mask >>= 1;
              ++n;
            }
            return n;
          };
          int r = shift(shot->red_mask), g = shift(shot->green_mask), b = shift(shot->blue_mask);
          image.width = shot->width;
          image.height = shot->height;
          image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
          for (int y = 0; y < image.height; ++y) {
            for (int xx = 0; xx < image.width; ++xx) {
              uint32_t pixel;
              std::memcpy(&pixel, shot->data + static_cast<size_t>(y) * shot->bytes_per_line + xx * 4, 4);
              uint8_t* out = &image.rgb[(static_cast<size_t>(y) * image.width + xx) * 3];
              out[0] = static_cast<uint8_t>(pixel >> r);
              out[1] = static_cast<uint8_t>(pixel >> g);
              out[2] = static_cast<uint8_t>(pixel >> b);
            }
          }
          ok = true;
        }
        if (shot != nullptr) shot->f.destroy_image(shot);
      }
      closeDisplay(x);
    }
  }
  dlclose(x11);
  return ok;
}

}  // namespace kinema::testing

// The display and GL libraries that SDL loads keep memory to the end of the
// process, and SDL unloads them when it quits; the leak checker would then see
// that memory without an owner and without a name. Under the sanitizers the
// test program keeps every library it loaded, and knows the one library that
// keeps memory on purpose. GLib leaves its first quark table behind on
// purpose once a GStreamer pipeline's quarks outgrow it (a reader may still
// hold it); GLib has no frame pointers, so that block is known only as
// allocated by g_malloc, as is anything GLib itself allocates.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int dlclose(void*) { return 0; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libglib-2.0.so\n"; }
#endif
