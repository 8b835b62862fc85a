// What stands where an output is to go, and the outputs a run may not write.
//
// A run replaces only a regular file (or a directory of its own pictures):
// a FIFO, a device or a socket that is there already is written into as it
// is, with no temporary name and no rename, and a kind of output that must
// seek back in its file is refused there. And an output never takes the
// place of one of the run's inputs, whichever name or link leads to it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace kinema::tools {

enum class OutputPlace {
  kNothing,      // nothing is there: the output is made
  kRegularFile,  // a file, replaced only with --overwrite
  kDirectory,
  kOther,        // a FIFO, a device, a socket: written into as it is, never replaced
};

// What is at `path`, a symbolic link followed to what it leads to (a link
// that leads nowhere counts as kOther: nothing is made in its place).
OutputPlace PlaceOf(const std::string& path);

// Where a file output at `path` is put in place: `path`, or where the
// symbolic link at `path` leads, so that the file it leads to is replaced
// and the link stays (/dev/stdout, a link to a file of the user's).
std::string PlaceToReplace(const std::string& path);

// Opens what is at `path` (a FIFO, a device) for writing into it as it is:
// not made, not cut short. A terminal is refused, as standard output is.
Result<int> OpenAsItIs(const std::string& path);

// The refusal, as a bad command line, of an output that is one of the
// inputs: the same file (device and inode), through any name, link or
// hard link. "-" among the inputs is standard input, among the outputs
// standard output; standard output is looked at as an output in any case
// (`info FILM >> FILM`). Only regular files are compared.
Status RefuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

}  // namespace kinema::tools
