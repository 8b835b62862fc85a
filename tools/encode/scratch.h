// Encode's scratch files: what waits on disk, not in memory, until the film
// is put together (a VPK film's code streams, each frame's sound, the input's
// sound read ahead).
#pragma once

#include <cstdio>
#include <string>

namespace kinema::tools {

// A nameless scratch file in the directory of `path` (a file system with room
// for the film), or in the temporary directory where it cannot be made there;
// it goes when it is closed, or when the run ends in any way. Null when
// neither can be made (errno says why).
std::FILE* ScratchBeside(const std::string& path);

}  // namespace kinema::tools
