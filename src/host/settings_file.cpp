#include "host/settings_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dos/app/settings.h"
#include "film/regular_file.h"
#include "film/sjis.h"

namespace kinema::host {

namespace {

constexpr char kEndOfText = 0x1A;  // ends a DOS text file

// The file's text, when it is a regular file no larger than a settings file
// can be: one that is larger is read no further (the player says so and
// keeps its defaults).
bool ReadWhole(const std::string& path, std::string& text) {
  std::FILE* file = film::OpenRegularFile(path.c_str());
  if (file == nullptr) return false;
  char buffer[4096];
  size_t got;
  while (text.size() <= kSettingsFileBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  std::fclose(file);
  return text.size() <= kSettingsFileBytes;
}

// The most of a line that a warning quotes, in characters.
constexpr size_t kQuotedCharacters = 40;

// `line` (Shift-JIS) as a warning quotes it: in UTF-8, its first
// kQuotedCharacters characters and "…" where it is longer.
std::string Quoted(const std::string& line) {
  // Two bytes a character at most, and one more that may cut a lead byte off.
  const std::string utf8 = film::SjisToUtf8(line.data(), std::min(line.size(), 2 * kQuotedCharacters + 2));
  size_t characters = 0, end = 0;
  for (; end < utf8.size(); ++end) {
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;  // inside a character
    if (characters++ == kQuotedCharacters) break;
  }
  if (end >= utf8.size() && line.size() <= 2 * kQuotedCharacters) return utf8;
  return utf8.substr(0, end) + "\xE2\x80\xA6";  // …
}

bool BeyondAscii(const std::string& text) {
  for (char c : text) {
    // Where char is signed, such a byte is negative and would fail the test without the cast.
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// True when the line holds anything before its comment.
bool HasContent(const std::string& line) {
  for (char c : line) {
    int kind = ClassifySettingChar(static_cast<uint8_t>(c));
    if (kind == kSettingEnd) return false;
    if (kind != kSettingSkip && c != '\r') return true;
  }
  return false;
}

// Says each line of the Shift-JIS `sjis` that sets nothing, by its number in `path`.
void SayUnknownLines(const std::string& path, const std::string& sjis) {
  size_t number = 0;
  for (size_t start = 0; start < sjis.size() && sjis[start] != kEndOfText;) {
    size_t end = sjis.find_first_of(std::string("\n") + kEndOfText, start);
    if (end == std::string::npos) end = sjis.size();
    std::string line = sjis.substr(start, end - start);
    ++number;
    start = end < sjis.size() && sjis[end] == '\n' ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!HasContent(line) || SettingLineNamesASetting(line.c_str())) continue;
    std::fprintf(stderr, "kinema: %s:%zu: \"%s\" sets nothing the player knows\n", path.c_str(), number,
                 Quoted(line).c_str());
  }
}

}  // namespace

SettingsFile::~SettingsFile() {
  if (copyFd_ >= 0) close(copyFd_);
}

void SettingsFile::Prepare(const std::string& path) {
  std::string text;
  if (!ReadWhole(path, text)) return;
  std::string sjis;
  if (BeyondAscii(text) && film::Utf8ToSjis(text, sjis)) {
    // A file without a name, which goes with the process however it ends
    // (SIGKILL too); the player opens it by its descriptor.
    const int fd = memfd_create("kinema-ini", MFD_CLOEXEC);
    if (fd >= 0) {
      if (write(fd, sjis.data(), sjis.size()) == static_cast<ssize_t>(sjis.size())) {
        copyFd_ = fd;
        copyPath_ = "/proc/self/fd/" + std::to_string(fd);
      } else {
        close(fd);
      }
    }
    if (copyPath_.empty()) std::fprintf(stderr, "kinema: %s: cannot make its Shift-JIS copy; read as it is\n", path.c_str());
  }
  SayUnknownLines(path, copyPath_.empty() ? text : sjis);
}

}  // namespace kinema::host
