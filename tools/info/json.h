// JSON text as `info --json` writes it: strings escaped, objects and arrays
// of members whose values are JSON text already.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kinema::tools {

std::string JsonString(const std::string& text);
// `text` as a JSON string, or null when it is empty.
std::string JsonStringOrNull(const std::string& text);

// A JSON object on one line, or one member a line as `info --json` prints it.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;
std::string JsonObject(const JsonMembers& members, bool oneLine);
// An array of strings on one line.
std::string JsonArray(const std::vector<std::string>& texts);

}  // namespace kinema::tools
