/*
 * Answers questions about output paths by asking the file system: what stands at a path, which
 * name a replacement should land on, and whether an output and an input are one file. Nothing is
 * remembered between calls, so each answer holds only for the moment it was taken.
 */
#include "files/output_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kinema::tools {

namespace {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// The regular file that `path` (or, for "-", the descriptor `standard`) is.
std::optional<FileIdentity> RegularFileOf(const std::string& path, int standard) {
  struct stat st {};
  // For "-" the descriptor itself is asked, so a file that the shell redirected to or from is
  // recognised without its name being known.
  const int got = path == "-" ? fstat(standard, &st) : stat(path.c_str(), &st);
  if (got != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

OutputPlace PlaceOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // A link that leads nowhere is no file to replace.
    return lstat(path.c_str(), &st) == 0 ? OutputPlace::kOther : OutputPlace::kNothing;
  }
  if (S_ISREG(st.st_mode)) return OutputPlace::kRegularFile;
  if (S_ISDIR(st.st_mode)) return OutputPlace::kDirectory;
  return OutputPlace::kOther;
}

std::string PlaceToReplace(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  // realpath fails on a link that leads nowhere, so the path comes back as given; PlaceOf calls
  // such a link kOther.
  if (resolved == nullptr) return path;
  std::string place = resolved;
  std::free(resolved);
  return place;
}

Result<int> OpenAsItIs(const std::string& path) {
  // Without O_CREAT a path that has vanished is an error, not a new file. O_NOCTTY keeps a
  // terminal from becoming the controlling one before isatty refuses it.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Error::FromErrno(ErrorKind::Output, "cannot write", path);
  if (isatty(fd) == 1) {
    close(fd);
    return Error::Output(path + " is a terminal: give a file, or a pipe", path);
  }
  return fd;
}

Status RefuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  std::vector<std::string> written = outputs;
  written.push_back("-");
  for (const std::string& input : inputs) {
    const std::optional<FileIdentity> read = RegularFileOf(input, STDIN_FILENO);
    if (!read) continue;
    for (const std::string& output : written) {
      // `read` holds a value here, so an output that is missing or no regular file (nullopt) never
      // matches.
      if (RegularFileOf(output, STDOUT_FILENO) != read) continue;
      const std::string in = input == "-" ? "standard input" : input;
      const std::string out = output == "-" ? "standard output" : output;
      return Error::Usage(out + " is the input " + in + ": an output never writes over an input of its own run");
    }
  }
  return {};
}

}  // namespace kinema::tools
