// Test text written in UTF-8, turned into the Shift-JIS bytes (code page 932)
// that the player writes, independently of the player's own tables.
#pragma once

#include <string>
#include <string_view>

namespace kinema::testing {

std::string Sjis(std::string_view utf8);

}  // namespace kinema::testing
