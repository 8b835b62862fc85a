// Code page 932 (Shift-JIS with NEC's and IBM's characters) by a table of our
// own, for names inside disk images: the web build has no converter of its
// own for it, and NEC's characters (①, ㈱) must come out too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinema::film {

constexpr int kCp932Leads = 60;    // 0x81-0x9F, 0xE0-0xFC
constexpr int kCp932Trails = 188;  // 0x40-0xFC without 0x7F
extern const uint16_t kCp932Table[kCp932Leads * kCp932Trails];

bool IsCp932Lead(uint8_t byte);
// Shift-JIS bytes to UTF-8; a byte or pair with no character becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);
// UTF-8 to Shift-JIS; false when a character has no Shift-JIS form or the
// text is no valid UTF-8.
bool Utf8ToCp932(std::string_view utf8, std::string& out);
// Whether `text` is valid UTF-8.
bool IsUtf8(std::string_view text);
// UTF-16 code units (a long name, a Joliet name) to UTF-8; an unpaired
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint16_t* units, size_t count);

}  // namespace kinema::film
