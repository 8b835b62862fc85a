// The program path that the host gives the player, whose folder is where the
// player looks for KINEMA.INI. From the build tree that is the program's own
// folder, as on DOS. Installed (in /usr/bin, say, where no user can write) it
// is the user's configuration folder, $XDG_CONFIG_HOME/kinema/ (by default
// ~/.config/kinema/).
#pragma once

#include <string>

namespace kinema::host {

// The running program's real path (from /proc/self/exe), or `argv0`.
std::string ProgramFile(const char* argv0);

// The folder this program was built in (a compile-time setting).
const char* BuildDirectory();

// True when `programFile` lies in `buildDirectory` or below it, after both
// are resolved to real paths.
bool InBuildTree(const std::string& programFile, const std::string& buildDirectory);

// $XDG_CONFIG_HOME/kinema when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/kinema (the password file's home when HOME is unset or
// empty); empty when no home is known.
std::string ConfigFolder(const char* (*getenv)(const char*));

// `programFile` itself from the build tree; from anywhere else a name in
// ConfigFolder() (only its folder counts), or `programFile` when there is
// no configuration folder.
std::string PlayerProgramPath(const std::string& programFile, const std::string& buildDirectory,
                              const char* (*getenv)(const char*));

}  // namespace kinema::host
