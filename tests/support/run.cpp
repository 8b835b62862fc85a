/*
 * Starts programs as child processes with a controlled environment and collects what they print.
 * Run prepares the argument and environment strings, forks, drains both output pipes until the
 * child's ends are closed, and only then waits for the exit status. RunPlayer and RunTool are Run
 * with a fixed program. The rest finds programs on PATH, lists directories and keeps scratch
 * directories.
 */
#include "support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kinema::testing {

std::map<std::string, std::string> EnvironmentWithoutKinema() {
  std::map<std::string, std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    // Splitting at the first '=' keeps later ones in the value: A=b=c gives A and b=c.
    if (eq == std::string::npos || entry.rfind("KINEMA_", 0) == 0) continue;
    environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return environment;
}

std::vector<std::string> HeadlessEnvironment(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> environment = EnvironmentWithoutKinema();
  environment["KINEMA_VIDEO"] = "none";
  environment["KINEMA_CONSOLE"] = "sjis";
  for (const auto& [key, value] : env) environment[key] = value;
  return EnvironmentStrings(environment);
}

std::vector<std::string> EnvironmentStrings(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> strings;
  for (const auto& [key, value] : environment) strings.push_back(key + "=" + value);
  return strings;
}

// The pointers lead into the strings' own buffers, so `strings` must stay alive and unchanged
// while they are in use.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::string& cwd) {
  std::vector<std::string> envStrings = HeadlessEnvironment(env);
  std::vector<char*> envp = Pointers(envStrings);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argStrings);

  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
  // All strings and pointer arrays exist before the fork, leaving the child nothing but system
  // calls until execve.
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 127 reports a
    // failed chdir or execve; a relative program path is resolved after the chdir.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its write ends, or its reads would never see end of file and the loop
  // below would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  // Both pipes are watched together, because a child blocked on a full stderr pipe would never
  // finish its stdout.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP may come without POLLIN; the read then returns 0 and closes the pipe. poll skips
      // entries whose fd is -1.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does: signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunPlayer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                    const std::string& cwd) {
  return Run(KINEMA_BINARY, args, env, cwd);
}

#ifdef KINEMA_TOOL_BINARY
RunResult RunTool(const std::vector<std::string>& args) { return Run(KINEMA_TOOL_BINARY, args); }
#endif

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH entry means the current directory.
    const std::string file = (folder.empty() ? "." : folder) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return "";
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so sorting makes listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kinema-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kinema::testing
