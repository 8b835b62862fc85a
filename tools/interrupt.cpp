#include "interrupt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace kinema::tools {

namespace {

namespace fs = std::filesystem;

mode_t ReadUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}
// Read while the program starts, before any thread could make a file.
const mode_t kUmask = ReadUmask();

volatile std::sig_atomic_t signalNumber = 0;
int wakePipe[2] = {-1, -1};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

struct Entry {
  std::string path;
  bool directory = false;
};

// Never destroyed: the watcher may need them while the program exits.
std::mutex& RegistryMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::vector<Entry>& Entries() {
  static std::vector<Entry>* entries = new std::vector<Entry>;
  return *entries;
}

void RemoveEntry(const Entry& entry) {
  if (!entry.directory) {
    unlink(entry.path.c_str());
    return;
  }
  // Threads still writing pictures into it may add a file while it goes:
  // try again until it is gone.
  for (int attempt = 0; attempt < 400; ++attempt) {
    std::error_code code;
    fs::remove_all(entry.path, code);
    if (!fs::exists(fs::symlink_status(entry.path, code))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void RemoveAllLocked() {
  for (auto it = Entries().rbegin(); it != Entries().rend(); ++it) RemoveEntry(*it);
  Entries().clear();
}

void OnSignal(int number) {
  const int saved = errno;
  if (signalNumber == 0) signalNumber = number;
  const char byte = 1;
  if (write(wakePipe[1], &byte, 1) < 0) {
    // Nothing more can be done inside a signal handler.
  }
  errno = saved;
}

// Waits for a signal, removes what the run created and ends the run. The
// registry stays locked, so that nothing new is registered after it.
void Watch() {
  char byte = 0;
  while (read(wakePipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  RegistryMutex().lock();
  RemoveAllLocked();
  _exit(128 + signalNumber);
}

// A run that ends by returning from main: remove what is left; after a
// signal, let the watcher end it with the signal's code.
void AtExit() {
  if (signalNumber != 0) {
    for (;;) pause();
  }
  std::lock_guard lock(RegistryMutex());
  RemoveAllLocked();
}

void RegisterLocked(const std::string& path, bool directory) { Entries().push_back({path, directory}); }

}  // namespace

void CatchInterrupts() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(wakePipe, O_CLOEXEC) != 0) return;
  std::thread(Watch).detach();
  std::atexit(AtExit);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kEndingSignals) sigaction(number, &action, nullptr);
}

bool Interrupted() { return signalNumber != 0; }
int InterruptSignal() { return signalNumber; }

mode_t FileMode() { return 0666 & ~kUmask; }
mode_t DirectoryMode() { return 0777 & ~kUmask; }

std::string CreateTemporaryFile(const std::string& stem, const std::string& suffix, const std::string& nameForErrors,
                                std::string& error) {
  std::string path = stem + "XXXXXX" + suffix;
  std::lock_guard lock(RegistryMutex());
  const int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    error = nameForErrors + ": cannot write here: " + std::strerror(errno);
    return "";
  }
  RegisterLocked(path, false);
  fchmod(fd, FileMode());
  close(fd);
  return path;
}

std::string CreateTemporaryDirectory(const std::string& stem, const std::string& nameForErrors, std::string& error) {
  std::string path = stem + "XXXXXX";
  std::lock_guard lock(RegistryMutex());
  if (mkdtemp(path.data()) == nullptr) {
    error = nameForErrors + ": cannot create: " + std::strerror(errno);
    return "";
  }
  RegisterLocked(path, true);
  chmod(path.c_str(), DirectoryMode());
  return path;
}

void Register(const std::string& path, bool directory) {
  std::lock_guard lock(RegistryMutex());
  RegisterLocked(path, directory);
}

void Unregister(const std::string& path) {
  std::lock_guard lock(RegistryMutex());
  std::vector<Entry>& entries = Entries();
  for (auto it = entries.begin(); it != entries.end();) it = it->path == path ? entries.erase(it) : it + 1;
}

void RemoveRegistered(const std::string& path) {
  std::lock_guard lock(RegistryMutex());
  std::vector<Entry>& entries = Entries();
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->path != path) {
      ++it;
      continue;
    }
    RemoveEntry(*it);
    it = entries.erase(it);
  }
}

}  // namespace kinema::tools
