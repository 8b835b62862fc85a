/*
 * Decides whether console text goes out as UTF-8: an explicit mode settles it, and auto asks the
 * locale variables.
 */
#include "host/console.h"

#include <cctype>
#include <cstdlib>

namespace kinema::host {

bool ParseConsoleMode(const std::string& text, ConsoleMode& mode) {
  if (text.empty() || text == "auto") mode = ConsoleMode::Auto;
  else if (text == "utf8") mode = ConsoleMode::Utf8;
  else if (text == "sjis") mode = ConsoleMode::Sjis;
  else return false;
  return true;
}

bool LocaleSpeaksUtf8(const char* (*getenv)(const char*)) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C gives
    // false even when LANG names UTF-8.
    if (value == nullptr || *value == '\0') continue;
    // "ja_JP.UTF-8", "C.utf8", "en_US.UTF-8@euro": the codeset after the dot.
    std::string locale;
    for (const char* c = value; *c != '\0'; ++c) locale += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    size_t dot = locale.find('.');
    if (dot == std::string::npos) return false;
    // In "en_US.utf-8@euro" the dot is at 5 and the @ at 11, so 5 characters are taken. Without an
    // @, npos makes the length huge and substr stops at the end.
    std::string codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    return codeset == "utf-8" || codeset == "utf8";
  }
  return false;
}

bool ConsoleWantsUtf8(ConsoleMode mode) {
  if (mode != ConsoleMode::Auto) return mode == ConsoleMode::Utf8;
  return LocaleSpeaksUtf8([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace kinema::host
