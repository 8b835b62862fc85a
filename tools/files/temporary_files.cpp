#include "files/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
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

struct Entry {
  std::string path;
  bool directory = false;
};

// Never destroyed: the signal watcher may need them while the program exits.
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

void RegisterLocked(const std::string& path, bool directory) { Entries().push_back({path, directory}); }

}  // namespace

mode_t FileMode() { return 0666 & ~kUmask; }
mode_t DirectoryMode() { return 0777 & ~kUmask; }

Result<TemporaryFile> OpenTemporaryFile(const std::string& stem, const std::string& suffix,
                                        const std::string& nameForErrors) {
  TemporaryFile file{stem + "XXXXXX" + suffix};
  std::lock_guard lock(RegistryMutex());
  file.fd = mkostemps(file.path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (file.fd < 0) return Error::Output(nameForErrors + ": cannot write here: " + std::strerror(errno), nameForErrors);
  RegisterLocked(file.path, false);
  fchmod(file.fd, FileMode());
  return file;
}

Result<std::string> CreateTemporaryDirectory(const std::string& stem, const std::string& nameForErrors) {
  std::string path = stem + "XXXXXX";
  std::lock_guard lock(RegistryMutex());
  if (mkdtemp(path.data()) == nullptr) {
    return Error::Output(nameForErrors + ": cannot create: " + std::strerror(errno), nameForErrors);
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

Status PutInPlace(const std::string& temporary, const std::string& out) {
  if (std::rename(temporary.c_str(), out.c_str()) != 0) {
    const Error error = Error::Output(out + ": " + std::strerror(errno), out);
    RemoveRegistered(temporary);
    return error;
  }
  Unregister(temporary);
  return {};
}

void RemoveAllRegistered() {
  std::lock_guard lock(RegistryMutex());
  RemoveAllLocked();
}

void RemoveAllRegisteredForGood() {
  RegistryMutex().lock();
  RemoveAllLocked();
}

}  // namespace kinema::tools
