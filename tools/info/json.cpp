/*
 * Builds JSON by joining text: strings are quoted and escaped here, while an object's member
 * values go in untouched. A caller therefore passes text through JsonString first and hands over
 * numbers, null or nested objects already in JSON form.
 */
#include "info/json.h"

#include <cstdio>

namespace kinema::tools {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonObject(const JsonMembers& members, bool oneLine) {
  std::string out = oneLine ? "{" : "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += oneLine ? ", " : ",\n";
    out += (oneLine ? "" : "  ") + JsonString(members[i].first) + ": " + members[i].second;
  }
  return out + (oneLine ? "}" : "\n}");
}

std::string JsonArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + JsonString(texts[i]);
  return out + "]";
}

std::string JsonStringOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

}  // namespace kinema::tools
