#include "host/refusal_box.h"

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "film/kinds.h"

namespace kinema::host {

namespace {
}  // namespace

std::string RefusalText(const std::string& film, const std::string& playerMessage, const std::string& hint) {
  if (film.empty()) {
    return "KINEMA was given no film to play: open a " + film::KindList(film::KindWord::kName, ", ", " or ") +
           " film with it.";
  }
  std::string text = "KINEMA cannot play " + film + ".";
  if (!playerMessage.empty()) text += "\n\nThe player says: " + playerMessage;
  if (!hint.empty()) text += "\n\n" + hint;
  return text;
}

bool ShowRefusalBox(const std::string& title, const std::string& text, int seconds) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // A process group of its own, so that SDL's own child for the box goes
    // with it. The child touches nothing of the parent's window or sound: SDL's box
    // opens a display connection of its own.
    const SDL_MessageBoxButtonData button = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, title.c_str(), text.c_str(), 1, &button, nullptr};
    setpgid(0, 0);
    int pressed = -1;
    _exit(SDL_ShowMessageBox(&box, &pressed) == 0 ? 0 : 1);
  }
  const timespec step = {0, 20'000'000};
  int status = 0;
  for (int waited = 0; waited < seconds * 50; ++waited) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    nanosleep(&step, nullptr);
  }
  // The signal handlers are the parent's (and SDL's): only KILL ends it for sure.
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  (void)waitpid(child, &status, 0);
  return true;
}

}  // namespace kinema::host
