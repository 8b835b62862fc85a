// The host's own answers on the command line, given before the DOS command
// line is read: `kinema --help` (English usage: the DOS options, the host
// settings, the keys, the exit codes) and `kinema --version`. Every other
// argument, also one that starts with '-', is the DOS program's (its own
// usage is /? or /H).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace kinema::host {

// The host's usage text, in English, with the host settings from their table.
std::string HostUsage();

// The host's word for a start by the desktop entry, as KINEMA_FROM=desktop
// says it: "--desktop", anywhere on the command line.
extern const char kDesktopWord[];
// Takes every --desktop out of the command line (the DOS program never sees
// it); true when there was one.
bool TakeDesktopWord(int& argc, char** argv);

// The line said on standard error after the DOS usage that the program
// prints when it is given no arguments.
extern const char kHelpPointer[];

// When an argument is exactly --help or --version, prints the answer to `out`
// and returns the exit code (0, or 1 when `out` could not be written);
// otherwise nothing, and the DOS program reads its command line.
std::optional<int> AnswerHostCommandLine(int argc, const char* const* argv, std::FILE* out);

}  // namespace kinema::host
