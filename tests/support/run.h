// Running build/kinema (and the tools) as a user does, in a scratch directory.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kinema::testing {

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output, bytes as written
  std::string err;
};

// The environment of this process less every KINEMA_* variable: what a run
// starts from.
std::map<std::string, std::string> EnvironmentWithoutKinema();
// That, plus KINEMA_VIDEO=none, KINEMA_CONSOLE=sjis and `env` (which may
// override both), as "KEY=value" strings.
std::vector<std::string> HeadlessEnvironment(const std::map<std::string, std::string>& env);
// "KEY=value" for each entry.
std::vector<std::string> EnvironmentStrings(const std::map<std::string, std::string>& environment);
// Each string's characters, then a null pointer: an argv or an envp.
std::vector<char*> Pointers(std::vector<std::string>& strings);

// Runs `program` with `args` in the HeadlessEnvironment of `env`. Standard
// input is empty.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}, const std::string& cwd = "");

// build/kinema of this build.
RunResult RunPlayer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                    const std::string& cwd = "");

// build/kinema-tool of this build.
RunResult RunTool(const std::vector<std::string>& args);

// The program `name` on PATH, or "" when there is none.
std::string FindProgram(const std::string& name);

// The names in a directory, sorted.
std::vector<std::string> Listing(const std::string& dir);

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kinema::testing
