/*
 * Converts names between code page 932, UTF-8 and UTF-16. Both Shift-JIS directions share
 * kCp932Table, a flat array with a row of 188 trail bytes for each lead byte: Cp932ToUtf8 computes
 * an index into it, and Utf8ToCp932 searches it for the index. ASCII and half-width katakana are
 * single bytes handled by arithmetic, outside the table.
 */
#include "film/cp932.h"

#include <vector>

namespace kinema::film {

namespace {

void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The two lead ranges close up into rows 0-30 and 31-59; the byte must have passed IsCp932Lead.
int LeadIndex(uint8_t lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }
// 0x7F is no trail byte, so the bytes above it move down one: 0x7E is 62 and 0x80 is 63.
int TrailIndex(uint8_t trail) { return trail < 0x7F ? trail - 0x40 : trail - 0x41; }
bool IsTrail(uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// The next code point of UTF-8 text, or -1 at an invalid sequence.
int32_t NextCode(std::string_view text, size_t& i) {
  const auto b = static_cast<uint8_t>(text[i]);
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  // The index must lie inside the text; it moves on only when a whole sequence has proved valid.
  if (extra < 0 || text.size() - i <= static_cast<size_t>(extra)) return -1;
  uint32_t code = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<uint8_t>(text[i + k]);
    if ((c & 0xC0) != 0x80) return -1;
    code = (code << 6) | (c & 0x3F);
  }
  static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms are refused: C0 80 would decode to 0, below the 0x80 a two-byte form must
  // reach.
  if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  i += static_cast<size_t>(extra) + 1;
  return static_cast<int32_t>(code);
}

}  // namespace

bool IsCp932Lead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

std::string Cp932ToUtf8(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      AppendUtf8(0xFF61 + (b - 0xA1), out);  // half-width katakana
    } else if (IsCp932Lead(b) && i + 1 < bytes.size() && IsTrail(static_cast<uint8_t>(bytes[i + 1]))) {
      // 82 A0 is row 1, trail 95, so entry 1 * 188 + 95 = 283.
      const uint16_t code = kCp932Table[LeadIndex(b) * kCp932Trails + TrailIndex(static_cast<uint8_t>(bytes[i + 1]))];
      AppendUtf8(code != 0 ? code : 0xFFFD, out);
      ++i;
    } else {
      // One byte is given up and the next is read afresh, so a lead byte before a bad trail does
      // not swallow it.
      AppendUtf8(0xFFFD, out);
    }
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (NextCode(text, i) < 0) return false;
  }
  return true;
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    const int32_t code = NextCode(utf8, i);
    if (code < 0) return false;
    if (code < 0x80) {
      out += static_cast<char>(code);
      continue;
    }
    if (code >= 0xFF61 && code <= 0xFF9F) {
      out += static_cast<char>(0xA1 + (code - 0xFF61));
      continue;
    }
    // Names are short: the table is searched from its start, which gives
    // the NEC form of a character that both NEC and IBM rows hold.
    bool found = false;
    for (int k = 0; k < kCp932Leads * kCp932Trails && !found; ++k) {
      // An entry of 0 has no character, and codes below 0x80 were handled above, so an empty entry
      // cannot match.
      if (kCp932Table[k] != code) continue;
      const int lead = k / kCp932Trails, trail = k % kCp932Trails;
      // Entry 283 gives back lead 1 and trail 95, or 82 A0.
      out += static_cast<char>(lead < 31 ? 0x81 + lead : 0xE0 + lead - 31);
      out += static_cast<char>(trail < 0x3F ? 0x40 + trail : 0x41 + trail);
      found = true;
    }
    if (!found) return false;
  }
  return true;
}

std::string Utf16ToUtf8(const uint16_t* units, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(code, out);
  }
  return out;
}

}  // namespace kinema::film
