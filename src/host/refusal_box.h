// A refusal seen by a person who started the player from the desktop, where
// nobody reads standard error: the reason in a small window (SDL's message
// box) as well, which closes with Return, Esc or a click on its button, or by
// itself after a few seconds, so that no run waits on it for long.
#pragma once

#include <string>

namespace kinema::host {

// "KINEMA cannot play FILM." with the player's own message and the host's
// hint (either may be empty); for no film (`film` empty), that one is needed.
std::string RefusalText(const std::string& film, const std::string& playerMessage, const std::string& hint);

// Shows `text` in a message box titled `title` for at most `seconds`; false
// when no box could be shown (no display). The box lives in a child process
// of its own, with a display connection of its own, which is ended once the
// time is up.
bool ShowRefusalBox(const std::string& title, const std::string& text, int seconds);

constexpr const char* kRefusalBoxTitle = "KINEMA cannot play the film";
// How long the box stays at most.
constexpr int kRefusalBoxSeconds = 8;

}  // namespace kinema::host
