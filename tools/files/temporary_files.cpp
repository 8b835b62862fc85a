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
#include <random>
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
  int fd = -1;  // a nameless file: the descriptor that keeps it, `path` its /proc/self/fd/N
  std::string stem, suffix;  // a nameless file: what a temporary name beside its output is made of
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
  if (entry.fd >= 0) {
    close(entry.fd);  // a nameless file goes with its last descriptor
    return;
  }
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

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A nameless file in `directory` and the name that opens it again; fd -1
// where the file system has no such files (EOPNOTSUPP, or EISDIR from a
// kernel that does not know O_TMPFILE) or /proc is not there to open it by.
TemporaryFile OpenNameless(const std::string& directory, mode_t mode) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return {};
  TemporaryFile file{"/proc/self/fd/" + std::to_string(fd), fd};
  if (access(file.path.c_str(), W_OK) != 0) {
    close(fd);
    return {};
  }
  return file;
}

std::string RandomLetters(size_t count) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string letters(count, ' ');
  for (char& letter : letters) letter = kLetters[pick(random)];
  return letters;
}

// Links the nameless file of `entry` to a new temporary name beside `out`
// and renames that over what is at `out`, which is the old file until then.
Status ReplaceWithLink(const Entry& entry, const std::string& out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::lock_guard lock(RegistryMutex());
    const std::string name = entry.stem + RandomLetters(6) + entry.suffix;
    if (linkat(AT_FDCWD, entry.path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return Error::Output(out + ": cannot replace: " + std::strerror(errno), out);
    }
    if (std::rename(name.c_str(), out.c_str()) != 0) {
      const Error error = Error::Output(out + ": " + std::strerror(errno), out);
      unlink(name.c_str());
      return error;
    }
    return {};
  }
  return Error::Output(out + ": cannot replace: " + std::strerror(EEXIST), out);
}

// Gives the nameless file of `entry` the name `out`.
Status LinkInPlace(const Entry& entry, const std::string& out) {
  Status placed;
  if (linkat(AT_FDCWD, entry.path.c_str(), AT_FDCWD, out.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    placed = errno == EEXIST ? ReplaceWithLink(entry, out) : Error::Output(out + ": " + std::strerror(errno), out);
  }
  return placed;
}

}  // namespace

mode_t FileMode() { return 0666 & ~kUmask; }
mode_t DirectoryMode() { return 0777 & ~kUmask; }

Result<TemporaryFile> OpenTemporaryFile(const std::string& stem, const std::string& suffix,
                                        const std::string& nameForErrors) {
  std::lock_guard lock(RegistryMutex());
  if (TemporaryFile nameless = OpenNameless(DirectoryOf(stem), FileMode()); nameless.fd >= 0) {
    fchmod(nameless.fd, FileMode());
    // The registry keeps the descriptor that `path` names; the caller gets one of its own.
    const int kept = nameless.fd;
    nameless.fd = fcntl(kept, F_DUPFD_CLOEXEC, 0);
    if (nameless.fd >= 0) {
      Entries().push_back({nameless.path, false, kept, stem, suffix});
      return nameless;
    }
    close(kept);
  }
  TemporaryFile file{stem + "XXXXXX" + suffix};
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
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->path != path) {
      ++it;
      continue;
    }
    if (it->fd >= 0) close(it->fd);  // a nameless file needs it no more once it has a name
    it = entries.erase(it);
  }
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
  Entry nameless;
  {
    std::lock_guard lock(RegistryMutex());
    for (const Entry& entry : Entries()) {
      if (entry.path == temporary && entry.fd >= 0) nameless = entry;
    }
  }
  if (nameless.fd >= 0) {
    const Status placed = LinkInPlace(nameless, out);
    RemoveRegistered(temporary);  // its descriptor: the file now lives under its name, or goes
    return placed;
  }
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
