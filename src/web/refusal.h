// The page's English words for a film the player did not play: what the
// player's own message says in Japanese, as the tools word it, and the hint
// at the right name that the native host gives.
#pragma once

#include <string>

namespace kinema::web {

// For the film at `path` (named `name` on the page) after a run that ended
// with `exitCode` other than 0: "KINEMA cannot play NOTES.TXT: not a film:
// ...", or with the hint for a film whose name does not tell its kind.
std::string RefusalText(const std::string& path, const std::string& name, int exitCode);

}  // namespace kinema::web
