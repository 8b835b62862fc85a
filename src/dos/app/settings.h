// The settings file KINEMA.INI.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/options/options.h"

namespace kinema {

// Reads the settings file into `keys` and playerOptions. 255 when the file
// cannot be opened (nothing changed, nothing printed), else 0.
uint16_t ReadSettings(const char* settingsPath, KeyMap& keys);

// The file is read in pieces of at most 255 bytes, each ending after its line
// feed; a longer line is handled as several.
constexpr size_t kSettingsLineBytes = 256;
// The most a settings file holds: what DOS reads as one text file of a
// segment. A larger one is said and passed over, the defaults kept.
constexpr size_t kSettingsFileBytes = 65536;

// How a byte of a settings line counts: tab and space are passed over, ';'
// ends the useful text, any other byte is itself.
constexpr int kSettingSkip = 0x100;
constexpr int kSettingEnd = 0x101;
int ClassifySettingChar(uint8_t c);

// 0 when the text of `line` before its first '=' equals `name`, blanks passed
// over and ASCII letters folded to one case; 255 otherwise.
uint16_t SettingNameMatches(const char* line, const char* name);

// The text after the first '=' up to the line feed, blanks removed, written to
// `value` (room for kSettingsLineBytes); null when the line has no '=' or a
// ';' in its value.
const char* SettingValueText(const char* line, char* value);

// True when `line` gives a value to one of the settings the program knows
// (whether or not the value changes anything).
bool SettingLineNamesASetting(const char* line);

}  // namespace kinema
