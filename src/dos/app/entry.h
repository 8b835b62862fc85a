// The player's entry sequence: the DOS program's main.
#pragma once

#include <string>

namespace kinema {

// Runs the whole program for the command line argv[0..argc-1] and returns its
// exit code (0 after playback and /?, /H, /I, /T; 255 after every error).
int RunKinema(int argc, const char* const* argv);

// True when the argument is an option: it starts with '-', or with '/' and
// holds no second '/' (an absolute host path names a film).
bool IsOption(const char* argument);

// The settings file the program reads: KINEMA.INI beside the program file,
// unless the host names another file.
std::string SettingsPath();

}  // namespace kinema
