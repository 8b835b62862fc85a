// The player's refusal messages, in Shift-JIS (code page 932) as the DOS
// program prints them: the player prints them, the tools show them.
#pragma once

#include <string>

#include "film/header_reader.h"

namespace kinema::film {

// The message (with its line feed) by which the player refuses a film of
// `kind` named `path` for `reason`; "" for kNone.
std::string PlayerMessage(Reason reason, FileKind kind, const char* path);

// 再生に必要なメモリが足りません.\n: the player cannot take the memory a film needs.
extern const char kNoMemoryMessage[];

}  // namespace kinema::film
