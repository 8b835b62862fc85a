/*
 * Picks the program path told to the player by where the running binary lies. PlayerProgramPath
 * keeps the path inside the build tree, and otherwise joins a name to ConfigFolder's result. No
 * folder is created here, nor checked to exist.
 */
#include "host/program_location.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#ifndef KINEMA_BUILD_DIR
#define KINEMA_BUILD_DIR ""
#endif

namespace kinema::host {

namespace {

// The real path of `path`, or `path` itself when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string ProgramFile(const char* argv0) {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is kept back for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  path[n] = '\0';
  return path;
}

const char* BuildDirectory() { return KINEMA_BUILD_DIR; }

bool InBuildTree(const std::string& programFile, const std::string& buildDirectory) {
  if (buildDirectory.empty()) return false;
  std::string program = RealPath(programFile);
  std::string build = RealPath(buildDirectory);
  while (build.size() > 1 && build.back() == '/') build.pop_back();
  // The root is its own case: it ends in the slash that the test below expects after the prefix.
  if (build == "/") return true;
  // The slash after the prefix keeps /src/build from matching /src/build2/kinema.
  return program.size() > build.size() && program.compare(0, build.size(), build) == 0 && program[build.size()] == '/';
}

std::string ConfigFolder(const char* (*getenv)(const char*)) {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (IsAbsolute(config)) return std::string(config) + "/kinema";
  const char* home = getenv("HOME");
  // A relative HOME counts as none, like a relative XDG_CONFIG_HOME, since either would depend on
  // the working directory.
  if (!IsAbsolute(home)) {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (!IsAbsolute(home)) return "";
  return std::string(home) + "/.config/kinema";
}

std::string PlayerProgramPath(const std::string& programFile, const std::string& buildDirectory,
                              const char* (*getenv)(const char*)) {
  if (InBuildTree(programFile, buildDirectory)) return programFile;
  const std::string folder = ConfigFolder(getenv);
  return folder.empty() ? programFile : folder + "/kinema";
}

}  // namespace kinema::host
