/*
 * Converts text through iconv, and throws when the converter is absent or a character cannot be
 * converted.
 */
#include "support/sjis.h"

#include <iconv.h>

#include <stdexcept>

namespace kinema::testing {

std::string Sjis(std::string_view utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  std::string in(utf8);
  // CP932 takes at most two bytes a character and UTF-8 at least one, so this always has room.
  std::string out(in.size() * 2 + 8, '\0');
  char* inPointer = in.data();
  size_t inLeft = in.size();
  char* outPointer = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) throw std::runtime_error("text has no Shift-JIS form");
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace kinema::testing
