// The text codec of a film's comment and of the player's console: Shift-JIS
// (code page 932) to UTF-8 and back.
#pragma once

#include <cstddef>
#include <string>

namespace kinema::film {

// Shift-JIS to UTF-8; bytes that are not valid Shift-JIS become U+FFFD.
// `carry` holds a lead byte left over from the previous piece of text.
std::string SjisToUtf8(const char* bytes, size_t count, std::string* carry = nullptr);

// UTF-8 to Shift-JIS; false for text that has no Shift-JIS form.
bool Utf8ToSjis(const std::string& utf8, std::string& sjis);

}  // namespace kinema::film
