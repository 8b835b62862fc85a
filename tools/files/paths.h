// What the tools make of the output paths they are given: a path's
// extension, whether something is there, and the temporary file for it that
// a run writes before putting it in place.
#pragma once

#include <string>

#include "base/error.h"
#include "files/temporary_files.h"

namespace kinema::tools {

// The extension of the path's last name, in lower case, without its dot:
// "mp4" for "Clip.MP4"; "" where the name has none (or ends in a dot).
std::string ExtensionOf(const std::string& path);

// Something (of any kind) is at `path`.
bool Exists(const std::string& path);

// A new, empty temporary file for `path` (nameless in its directory, or
// beside it keeping its extension as given: `x.partXXXXXX.mp4`,
// `X.partXXXXXX.VPK`, or `suffixWhenNone` where it has none); registered, so that any ending but success removes it.
// The error names `path` where it cannot be made.
Result<std::string> TemporaryBeside(const std::string& path, const std::string& suffixWhenNone);
// The same, left open for writing (files/temporary_files.h).
Result<TemporaryFile> OpenTemporaryBeside(const std::string& path, const std::string& suffixWhenNone);

}  // namespace kinema::tools
