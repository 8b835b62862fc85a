// The settings file as the host hands it to the player. The player reads
// KINEMA.INI as Shift-JIS, as DOS editors wrote it; a file that a Linux editor
// saved as UTF-8 is written in Shift-JIS to a copy of its own, a file without
// a name that goes with the process however it ends, which the player reads in
// its place. Either way, each line that sets nothing the player knows is said
// on standard error, naming the file and the line and quoting its start. The
// bytes of a Shift-JIS file reach the player unchanged. No more than a
// settings file's worth (64 KB) is ever read: a larger file is left to the
// player, which says so and keeps its defaults.
#pragma once

#include <string>

namespace kinema::host {

class SettingsFile {
 public:
  SettingsFile() = default;
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  // Lets the Shift-JIS copy go.
  ~SettingsFile();

  // Looks at the settings file at `path` (nothing when it is missing or not a
  // regular file). A file of valid UTF-8 that holds a byte beyond ASCII and
  // has a Shift-JIS form is copied in Shift-JIS.
  void Prepare(const std::string& path);
  // The copy the player is to read in place of the file; empty when it reads
  // the file itself.
  const std::string& copyPath() const { return copyPath_; }

 private:
  std::string copyPath_;
  int copyFd_ = -1;
};

}  // namespace kinema::host
