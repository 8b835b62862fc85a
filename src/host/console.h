// The host side of the player's console: its text is Shift-JIS (code page
// 932); under a UTF-8 locale it is converted, else the bytes are written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "film/sjis.h"

namespace kinema::host {

enum class ConsoleMode { Utf8, Sjis, Auto };

// Parses KINEMA_CONSOLE (empty: auto). Returns false for a bad value.
bool ParseConsoleMode(const std::string& text, ConsoleMode& mode);

// True when the locale of the environment (the first of LC_ALL, LC_CTYPE,
// LANG that is set) names the UTF-8 codeset.
bool LocaleSpeaksUtf8(const char* (*getenv)(const char*));

// Auto chooses UTF-8 under a UTF-8 locale, whatever standard output is (a
// terminal, a pipe or a file).
bool ConsoleWantsUtf8(ConsoleMode mode);

// The conversion itself is the film library's.
using film::SjisToUtf8;

}  // namespace kinema::host
