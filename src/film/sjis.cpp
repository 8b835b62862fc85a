/*
 * Converts text between Shift-JIS and UTF-8 through iconv, with a descriptor opened and closed
 * within each call. Decoding replaces bad bytes and goes on, and can take text in pieces if the
 * caller passes the same `carry` each time. Encoding is all or nothing.
 */
#include "film/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace kinema::film {

namespace {

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// A conversion of one call's own: the library keeps no descriptor between
// calls, so threads convert side by side.
struct Conversion {
  Conversion(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Conversion() {
    if (Opened()) iconv_close(cd);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  bool Opened() const { return cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd;
};

}  // namespace

std::string SjisToUtf8(const char* bytes, size_t count, std::string* carry) {
  std::string input;
  if (carry != nullptr) {
    // The swap also empties `carry`, so a held byte is used once.
    input.swap(*carry);
  }
  input.append(bytes, count);
  // A lead byte at the very end waits for its second byte.
  if (carry != nullptr && !input.empty()) {
    // The scan starts at the front because a second byte may itself lie in the lead range. For 41
    // 83, i goes 1, 3 and passes the size 2, so 83 is held back; 83 83 ends at exactly 2 and is
    // complete.
    size_t i = 0;
    while (i < input.size()) i += IsLeadByte(static_cast<unsigned char>(input[i])) ? 2 : 1;
    if (i > input.size()) {
      carry->assign(1, input.back());
      input.pop_back();
    }
  }
  Conversion conversion("UTF-8", "CP932");
  if (!conversion.Opened()) return input;
  const iconv_t cd = conversion.cd;
  std::string out;
  size_t pos = 0;
  // A full buffer (E2BIG) is no error: the next round resumes at the first unread byte.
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
      // Returns the descriptor to its initial state before decoding resumes one byte further on.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

bool Utf8ToSjis(const std::string& utf8, std::string& sjis) {
  // `sjis` is cleared before `utf8` is copied, so the two must be different strings. On failure it
  // stays empty.
  sjis.clear();
  Conversion conversion("CP932", "UTF-8");
  if (!conversion.Opened()) return false;
  const iconv_t cd = conversion.cd;
  std::string in = utf8;
  // Room for one single call: no character grows to more than twice its UTF-8 bytes, and
  // three-byte kana shrink to two.
  std::vector<char> out(in.size() * 2 + 16);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (result == static_cast<size_t>(-1)) return false;
  sjis.assign(out.data(), static_cast<size_t>(outPtr - out.data()));
  return true;
}

}  // namespace kinema::film
