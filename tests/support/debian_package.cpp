/*
 * Runs CPack on this build's configuration, then searches the output directory for the package.
 */
#include "support/debian_package.h"

#include <filesystem>

namespace kinema::testing {

PackedPackage PackThisBuild(const std::string& dir) {
  PackedPackage packed;
  packed.pack =
      Run(KINEMA_CPACK, {"-G", "DEB", "--config", std::string(KINEMA_BUILD_DIR) + "/CPackConfig.cmake", "-B", dir});
  // After a failed run `deb` stays empty and `pack` holds the exit code and output.
  if (packed.pack.exitCode != 0) return packed;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".deb") packed.deb = entry.path();
  }
  return packed;
}

}  // namespace kinema::testing
