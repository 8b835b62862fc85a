#include "dos/options/options.h"

namespace kinema {

PlayerOptions playerOptions;
KeyMap keyMap;

void SetPerFilmOptions(PlayerOptions& options) {
  options.repeatOff = 255;
  options.abRepeat = -1;
  options.bltOff = 0;
  options.zoom = 1;
  options.lineSkipOff = 255;
  options.aspectOff = 255;
}

uint16_t ParseNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Unsigned arithmetic wraps instead of overflowing; its low 16 bits are
  // those of the number however many digits were typed.
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<uint16_t>(value);
}

}  // namespace kinema
