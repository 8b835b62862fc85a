// What the fuzz harnesses share: a quiet machine and the input as a file.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/machine.h"
#include "support/test_host.h"

namespace kinema::fuzz {

// Console text goes nowhere; everything else as headless.
class QuietHost : public testing::TestHost {
 public:
  void ConsoleOut(const char*, size_t) override {}
};

// The file names the harnesses give their inputs: the five film kinds, then the settings file.
inline constexpr const char* kInputExtensions[] = {".VDT", ".V16", ".VPK", ".SVD", ".SVX", ".INI"};
inline constexpr int kInputKinds = sizeof(kInputExtensions) / sizeof(kInputExtensions[0]);

// The inputs of this process as files, one per extension, in a directory of its own
// ($TMPDIR or /tmp, "kinema-fuzz-XXXXXX"). Nothing of it stays behind, however the process ends:
// an exit removes it through this object's destructor; a crash, a timeout, an _exit or a kill
// leave it to a watcher process, forked when the directory is made, that waits on a pipe
// for this process to end and then removes it.
class InputFiles {
 public:
  static InputFiles& Get() {
    static InputFiles files;
    return files;
  }

  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
  ~InputFiles() { Remove(); }

  // Writes the input to this process's file for the extension and returns its path.
  std::string Write(const uint8_t* data, size_t size, const char* extension) const {
    const char* path = nullptr;
    for (int kind = 0; kind < kInputKinds; ++kind) {
      if (std::strcmp(extension, kInputExtensions[kind]) == 0) path = paths_[kind];
    }
    if (path == nullptr) {
      std::fprintf(stderr, "kinema-fuzz: no input file for the extension %s\n", extension);
      std::abort();
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) Fail("cannot write", path);
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) Fail("cannot write", path);
    return path;
  }

 private:
  InputFiles() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || *tmp == '\0') tmp = "/tmp";
    if (std::snprintf(dir_, sizeof dir_, "%s/kinema-fuzz-XXXXXX", tmp) >= static_cast<int>(sizeof dir_)) {
      Fail("temporary folder name too long", tmp);
    }
    if (mkdtemp(dir_) == nullptr) Fail("cannot make a directory in", tmp);
    // The paths are all made before the watcher is forked: it only unlinks and removes.
    for (int kind = 0; kind < kInputKinds; ++kind) {
      std::snprintf(paths_[kind], sizeof paths_[kind], "%s/input%s", dir_, kInputExtensions[kind]);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      Remove();
      Fail("cannot make a pipe for the watcher of", dir_);
    }
    pid_t watcher = fork();
    if (watcher == 0) Watch(ends[0]);
    close(ends[0]);  // the write end stays open until this process ends
    if (watcher < 0) {
      close(ends[1]);
      Remove();
      Fail("cannot start the watcher of", dir_);
    }
  }

  // The watcher: out of the process group and its signals, without the inherited files;
  // the read returns once every write end is closed, that is when the fuzzing process has ended.
  [[noreturn]] void Watch(int readEnd) const {
    setsid();
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_IGN);
    if (readEnd > 0) close_range(0, static_cast<unsigned>(readEnd) - 1, 0);
    close_range(static_cast<unsigned>(readEnd) + 1, ~0U, 0);
    char byte;
    while (read(readEnd, &byte, 1) < 0 && errno == EINTR) {
    }
    Remove();
    _exit(0);
  }

  void Remove() const {
    for (const char* path : paths_) unlink(path);
    rmdir(dir_);
  }

  [[noreturn]] static void Fail(const char* what, const char* name) {
    std::fprintf(stderr, "kinema-fuzz: %s %s: %s\n", what, name, std::strerror(errno));
    std::abort();
  }

  char dir_[PATH_MAX] = {};
  char paths_[kInputKinds][PATH_MAX] = {};
};

// Writes the input to this process's file with the given extension.
inline std::string WriteInputFile(const uint8_t* data, size_t size, const char* extension) {
  return InputFiles::Get().Write(data, size, extension);
}

// The five film kinds by the input's first byte.
inline const char* FilmExtension(uint8_t selector) { return kInputExtensions[selector % 5]; }

}  // namespace kinema::fuzz

#include <cstdlib>
#include <vector>

#include "support/films.h"

namespace kinema::fuzz {

// The harness's starting inputs, built from the films the tests write.
std::vector<testing::Bytes> Seeds();

// With KINEMA_FUZZ_SEEDS=DIR the harness writes its seeds into DIR and ends.
inline void WriteSeedsIfAsked() {
  const char* dir = std::getenv("KINEMA_FUZZ_SEEDS");
  if (dir == nullptr) return;
  int n = 0;
  for (const testing::Bytes& seed : Seeds()) testing::WriteFile(std::string(dir) + "/seed-" + std::to_string(++n), seed);
  std::exit(0);
}

}  // namespace kinema::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinema::fuzz::WriteSeedsIfAsked();
  return 0;
}
