#include "host/console.h"

#include <iconv.h>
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

namespace {
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
}  // namespace

std::string SjisToUtf8(const char* bytes, size_t count, std::string* carry) {
  std::string input;
  if (carry != nullptr) {
    input.swap(*carry);
  }
  input.append(bytes, count);
  // A lead byte at the very end waits for its second byte.
  if (carry != nullptr && !input.empty()) {
    size_t i = 0;
    while (i < input.size()) i += IsLeadByte(static_cast<unsigned char>(input[i])) ? 2 : 1;
    if (i > input.size()) {
      carry->assign(1, input.back());
      input.pop_back();
    }
  }
  static iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) return input;
  size_t pos = 0;
  while (pos < input.size()) {
    char buffer[1024];
    char* in = input.data() + pos;
    size_t inLeft = input.size() - pos;
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    pos = input.size() - inLeft;
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not Shift-JIS
      ++pos;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace kinema::host
