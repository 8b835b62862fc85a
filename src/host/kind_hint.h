// The host's word on a film that the player refuses for its name: the player
// keeps the DOS rule (the extension decides), and when the file's content
// names a kind that its name does not, "kinema: hint: FILM: the player takes
// a film's kind from its name's extension, ..." follows the player's own
// message on standard error.
#pragma once

#include <string>

namespace kinema::host {

// The hint for `film` (as named on the player's command line): "FILM: the
// player takes a film's kind ..."; "" where its name tells its kind, or the
// file is no film.
std::string FilmKindHint(const std::string& film);

// After a run of the player on `film` that did not end well: the hint, if
// any, on standard error. Returns it.
std::string HintAtFilmKind(const std::string& film);

}  // namespace kinema::host
