/*
 * Passes the player's text on piece by piece and keeps its raw tail for a later look at the last
 * line. Write stores the bytes first, then converts them and flushes the result. A character split
 * between two pieces is held in carry_, so pieces must be converted in the order they were
 * written.
 */
#include "host/console_output.h"

#include <cerrno>

#include <algorithm>
#include <cstring>

namespace kinema::host {

namespace {
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
}  // namespace

ConsoleOutput::ConsoleOutput(ConsoleMode mode, std::FILE* out) : utf8_(ConsoleWantsUtf8(mode)), out_(out) {}

void ConsoleOutput::SetHostStrings(std::vector<std::string> strings) {
  recent_.clear();
  hostStrings_.clear();
  for (std::string& s : strings) {
    bool high = std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high) hostStrings_.push_back(std::move(s));
  }
  // The longest first, so that a name holding another is passed whole.
  std::sort(hostStrings_.begin(), hostStrings_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string ConsoleOutput::Convert(const char* bytes, size_t count) {
  if (!utf8_) return std::string(bytes, count);
  std::string out;
  size_t start = 0;  // the player's text not yet converted
  // That byte completes the carried character, so no host string may be matched on it.
  size_t i = carry_.empty() ? 0 : 1;  // a carried lead byte takes the first byte
  while (i < count) {
    const std::string* host = nullptr;
    for (const std::string& s : hostStrings_) {
      if (s.size() <= count - i && std::memcmp(bytes + i, s.data(), s.size()) == 0) {
        host = &s;
        break;
      }
    }
    if (host == nullptr) {
      // Stepping over both bytes keeps a match from starting inside a character. A lead byte at
      // the very end takes i past count, and the last conversion below puts it in carry_.
      i += IsLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
      continue;
    }
    out += SjisToUtf8(bytes + start, i - start, &carry_);
    if (!carry_.empty()) out += SjisToUtf8(carry_.data(), carry_.size());  // a lead byte cut off: U+FFFD
    carry_.clear();
    out.append(*host);
    i += host->size();
    start = i;
  }
  if (start < count) out += SjisToUtf8(bytes + start, count - start, &carry_);
  return out;
}

std::string ConsoleOutput::LastLine() const {
  size_t end = recent_.size();
  while (end > 0 && (recent_[end - 1] == '\n' || recent_[end - 1] == '\r' || recent_[end - 1] == ' ')) --end;
  if (end == 0) return "";
  // With "AB\r\nCD \n" the trimming leaves end at 6, the line feed is found at 3, and the line is
  // "CD".
  const size_t start = recent_.rfind('\n', end - 1);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  // A converter of its own gives UTF-8 whatever the mode and leaves this object's carry_ alone;
  // only Convert is called, so the null stream is not used.
  ConsoleOutput converter(true, nullptr);
  converter.hostStrings_ = hostStrings_;
  return converter.Convert(recent_.data() + from, end - from);
}

void ConsoleOutput::Write(const char* bytes, size_t count) {
  constexpr size_t kKept = 4096;
  recent_.append(bytes, count);
  // Trims only past 8192 bytes, back to the last 4096, so that not every write moves the text.
  if (recent_.size() > 2 * kKept) recent_.erase(0, recent_.size() - kKept);
  std::string text = Convert(bytes, count);
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out_) == text.size();
  // The flush stands first so that it runs even after a short write; only the first reason is
  // kept.
  if ((std::fflush(out_) != 0 || !written) && failure_ == 0) failure_ = errno != 0 ? errno : EIO;
}

void ConsoleOutput::Flush() {
  errno = 0;
  if (std::fflush(out_) != 0 && failure_ == 0) failure_ = errno != 0 ? errno : EIO;
}

}  // namespace kinema::host
