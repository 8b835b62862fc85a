#include "host/console.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kinema::host {

bool ParseConsoleMode(const std::string& text, ConsoleMode& mode) {
  if (text.empty() || text == "auto") mode = ConsoleMode::Auto;
  else if (text == "utf8") mode = ConsoleMode::Utf8;
  else if (text == "sjis") mode = ConsoleMode::Sjis;
  else return false;
  return true;
}

bool ConsoleWantsUtf8(ConsoleMode mode, std::FILE* out) {
  if (mode != ConsoleMode::Auto) return mode == ConsoleMode::Utf8;
  if (!isatty(fileno(out))) return false;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return std::strstr(value, "UTF-8") != nullptr || std::strstr(value, "utf8") != nullptr ||
             std::strstr(value, "utf-8") != nullptr || std::strstr(value, "UTF8") != nullptr;
    }
  }
  return false;
}

}  // namespace kinema::host
