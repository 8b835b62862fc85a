// A virtual X display for the window tests (Xvfb), and the few things a
// person does to a window there: find it, type keys, look at it, close it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace kinema::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb on a display number that it chooses itself (free for sure).
  explicit VirtualDisplay(int width = 1024, int height = 768);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":93"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Runs a command on the display and returns its standard output (trimmed),
// or nothing when it failed.
bool RunOnDisplay(const VirtualDisplay& display, const std::vector<std::string>& args, std::string* out = nullptr,
                  int timeoutMs = 20000);
// Starts a command on the display in the background; WaitChild collects it.
pid_t SpawnOnDisplay(const VirtualDisplay& display, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, const std::string& cwd = "",
                     const std::string& outPath = "", const std::string& errPath = "");
// The exit code, or -1 when it had not ended within `timeoutMs` (then killed).
int WaitChild(pid_t pid, int timeoutMs);

// The X id of the first mapped window whose title holds `title` (waits up to
// a minute: a loaded machine may take long to start a program), or 0.
unsigned long FindWindow(const VirtualDisplay& display, const std::string& title);
// Waits until the window is no longer shown (its program has gone); false
// when it still is after `timeoutMs`.
bool WaitForWindowGone(const VirtualDisplay& display, unsigned long window, int timeoutMs = 10000);
// The window's title now, or "" when there is no such window.
std::string WindowName(const VirtualDisplay& display, unsigned long window);
// What the window shows, as the X server holds it.
bool CaptureWindow(const VirtualDisplay& display, unsigned long window, machine::ScreenImage& image);
// Asks the window to close, as a window manager's close button does.
bool RequestClose(const VirtualDisplay& display, unsigned long window);
// Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its
// close button or a taskbar does.
bool RequestCloseThroughWindowManager(const VirtualDisplay& display, unsigned long window);

}  // namespace kinema::testing
