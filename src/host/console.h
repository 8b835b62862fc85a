// The host side of the player's console: its text is Shift-JIS (code page
// 932); a UTF-8 terminal gets it converted, anything else gets the bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "film/sjis.h"

namespace kinema::host {

enum class ConsoleMode { Utf8, Sjis, Auto };

// Parses KINEMA_CONSOLE (empty: auto). Returns false for a bad value.
bool ParseConsoleMode(const std::string& text, ConsoleMode& mode);

// Auto chooses UTF-8 when `out` is a terminal and the locale speaks UTF-8.
bool ConsoleWantsUtf8(ConsoleMode mode, std::FILE* out);

// The conversion itself is the film library's.
using film::SjisToUtf8;

}  // namespace kinema::host
