// How a tool's run ends, and what it leaves behind.
//
// Every file and directory that a run creates on its way to an output (a
// temporary film, `x.partXXXXXX.mp4`, `pngs.partXXXXXX/`) is made through
// this registry and stays in it until it has been renamed into place. On any
// ending (a failure, a return from main, or SIGINT, SIGTERM, SIGHUP, SIGQUIT
// or SIGPIPE) what is still registered is removed. After a signal the run
// ends at once with 128 + the signal's number, as shells report it, from a
// thread of its own, so however busy the other threads are, nothing
// half-written stays.
//
// Files and directories get the modes the umask gives (0644 and 0755 under
// umask 022), read once when the program starts.
#pragma once

#include <sys/types.h>

#include <string>

namespace kinema::tools {

// Installs the signal handlers and the exit hook. Call once, early in main.
void CatchInterrupts();
// A signal has asked the run to end (the loops stop at the next frame).
bool Interrupted();
// The signal that ended the run, 0 while none has.
int InterruptSignal();

// The modes new files and directories get: 0666 and 0777 less the umask.
mode_t FileMode();
mode_t DirectoryMode();

// A new file `stem + XXXXXX + suffix` (mkstemps), empty, with FileMode(),
// registered. Returns its path, or "" with `error` naming `nameForErrors`.
std::string CreateTemporaryFile(const std::string& stem, const std::string& suffix, const std::string& nameForErrors,
                                std::string& error);
// A new directory `stem + XXXXXX` (mkdtemp) with DirectoryMode(), registered:
// on a failed ending it goes with everything in it.
std::string CreateTemporaryDirectory(const std::string& stem, const std::string& nameForErrors, std::string& error);

// `path` was renamed into place (or otherwise no longer needs removing).
void Unregister(const std::string& path);
// Removes `path` (a registered file, or directory and all it holds) now and
// forgets it.
void RemoveRegistered(const std::string& path);
// Registers a path that the run made otherwise (and will remove on a failed
// ending unless unregistered): `directory` removes it with all it holds.
void Register(const std::string& path, bool directory);

}  // namespace kinema::tools
