// The registry of what a run leaves behind on its way to an output.
//
// Every file and directory that a run creates on its way to an output (a
// temporary film, `x.partXXXXXX.mp4`, `pngs.partXXXXXX/`) is made through
// this registry and stays in it until it has been put into place. On any
// ending but success (a failure, a return from main, or a signal: see
// run/signals.h) what is still registered is removed, so nothing half-written
// stays. A single file is made nameless (O_TMPFILE) in its output's directory
// where the file system can, and linked into place when whole, so that even
// SIGKILL leaves nothing; elsewhere it has a temporary name beside its output.
//
// Files and directories get the modes the umask gives (0644 and 0755 under
// umask 022), read once when the program starts.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/error.h"

namespace kinema::tools {

// The modes new files and directories get: 0666 and 0777 less the umask.
mode_t FileMode();
mode_t DirectoryMode();

// A new, empty file with FileMode() in the directory of `stem`, registered
// and open for writing: the caller writes through `fd` (and closes it), or
// opens `path` again. Nameless where the file system allows, `path` then
// being /proc/self/fd/N of a descriptor that the registry keeps open until
// the file is put in place or removed; otherwise `stem + XXXXXX + suffix`
// (mkstemps). The error names `nameForErrors`.
struct TemporaryFile {
  std::string path;
  int fd = -1;
};
Result<TemporaryFile> OpenTemporaryFile(const std::string& stem, const std::string& suffix,
                                        const std::string& nameForErrors);
// A new directory `stem + XXXXXX` (mkdtemp) with DirectoryMode(), registered:
// on a failed ending it goes with everything in it.
Result<std::string> CreateTemporaryDirectory(const std::string& stem, const std::string& nameForErrors);

// `path` was put in place (or otherwise no longer needs removing).
void Unregister(const std::string& path);
// Removes `path` (a registered file, or directory and all it holds) now and
// forgets it.
void RemoveRegistered(const std::string& path);
// Registers a path that the run made otherwise (and will remove on a failed
// ending unless unregistered): `directory` removes it with all it holds.
void Register(const std::string& path, bool directory);

// Puts the finished temporary output `temporary` into place as `out` and
// unregisters it; on failure removes it, the error naming `out`. A nameless
// file is linked as `out`; where something is there already, it is linked to
// a temporary name beside `out` that is then renamed over it, so that `out`
// is always the old file or the new one.
Status PutInPlace(const std::string& temporary, const std::string& out);

// Removes everything still registered.
void RemoveAllRegistered();
// Removes everything still registered and keeps the registry locked, so
// that nothing new is registered until the process ends.
void RemoveAllRegisteredForGood();

}  // namespace kinema::tools
