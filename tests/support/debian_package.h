// The Debian package that `cpack` makes of this build's tree, for the tests
// that look into it.
#pragma once

#include <string>

#include "support/run.h"

namespace kinema::testing {

struct PackedPackage {
  RunResult pack;   // cpack's run
  std::string deb;  // the .deb it wrote; "" when it wrote none
};

// Packs this build into `dir` with its CPackConfig.cmake.
PackedPackage PackThisBuild(const std::string& dir);

}  // namespace kinema::testing
