/*
 * Readies a settings file for a reader that takes Shift-JIS. Text beyond ASCII that converts from
 * UTF-8 goes into a temporary copy, whose path is kept until the destructor deletes it. The lines
 * are then checked, and those that set nothing are named on stderr; none of this stops the
 * program.
 */
#include "host/settings_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "dos/app/settings.h"
#include "film/regular_file.h"
#include "film/sjis.h"

namespace kinema::host {

namespace {

constexpr char kEndOfText = 0x1A;  // ends a DOS text file

bool ReadWhole(const std::string& path, std::string& text) {
  std::FILE* file = film::OpenRegularFile(path.c_str());
  if (file == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return true;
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
    // Neither byte can be the second half of a Shift-JIS character, so a bytewise search is
    // enough.
    size_t end = sjis.find_first_of(std::string("\n") + kEndOfText, start);
    if (end == std::string::npos) end = sjis.size();
    std::string line = sjis.substr(start, end - start);
    ++number;
    start = end < sjis.size() && sjis[end] == '\n' ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!HasContent(line) || SettingLineNamesASetting(line.c_str())) continue;
    std::fprintf(stderr, "kinema: %s:%zu: \"%s\" sets nothing the player knows\n", path.c_str(), number,
                 film::SjisToUtf8(line.data(), line.size()).c_str());
  }
}

}  // namespace

SettingsFile::~SettingsFile() {
  if (!copyPath_.empty()) unlink(copyPath_.c_str());
}

void SettingsFile::Prepare(const std::string& path) {
  std::string text;
  if (!ReadWhole(path, text)) return;
  std::string sjis;
  // ASCII reads the same in both encodings and needs no copy.
  if (BeyondAscii(text) && film::Utf8ToSjis(text, sjis)) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/kinema-ini-XXXXXX";
    // Replaces the X's in name itself, which then holds the real path.
    int fd = mkstemp(name.data());
    if (fd >= 0) {
      // A short write counts as failure, so a cut-off copy is never kept.
      bool written = write(fd, sjis.data(), sjis.size()) == static_cast<ssize_t>(sjis.size());
      close(fd);
      if (written) {
        copyPath_ = name;
      } else {
        unlink(name.c_str());
      }
    }
    if (copyPath_.empty()) std::fprintf(stderr, "kinema: %s: cannot make its Shift-JIS copy; read as it is\n", path.c_str());
  }
  SayUnknownLines(path, copyPath_.empty() ? text : sjis);
}

}  // namespace kinema::host
