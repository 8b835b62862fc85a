// The host's word on a film that the player refuses for its name: the player
// keeps the DOS rule (the extension decides), and when the file's content
// names a kind that its name does not, "kinema: hint: FILM: the player takes
// a film's kind from its name's extension, ..." follows the player's own
// message on standard error.
#pragma once

#include <string>

namespace kinema::host {

// After a run of the player on `film` (as named on its command line) that
// did not end well.
void HintAtFilmKind(const std::string& film);

}  // namespace kinema::host
