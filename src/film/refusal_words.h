// The English words for why the player refuses a film (each Reason) and
// for each limit it runs into while playing, with the film's own numbers:
// what the tools, the GStreamer plugin and the hosts say after the film's
// name. Said here once, so that every program words a film's fault alike.
#pragma once

#include <string>

#include "film/header.h"
#include "film/header_reader.h"
#include "film/player_check.h"

namespace kinema::film {

// Why the player refuses a film of `kind` (the kind it was read as) whose
// header reads as `header` (every field read before the fault;
// header.fileBytes its length, FrameIndex::kUnknownLength where not
// known), e.g. "not a VDT film: it does not start with the SiV header" or
// "its header gives pictures of 1,000 bytes (the player reads 30,720 to
// 65,536)"; "" for kNone.
std::string ReasonWords(Reason reason, FileKind kind, const Header& header);

// The limit in the player's words, its numbers from the film's header (read
// whole, with fileBytes) and from the player's own limits.
std::string LimitWords(Limit limit, const Header& header);

}  // namespace kinema::film
