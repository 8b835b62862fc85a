// The player reaches the machine only through src/platform: no player folder
// includes anything from the emulated machine or the host front ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

TEST(PlayerLayering, PlayerFoldersIncludeNothingFromMachineOrHost) {
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  const std::regex forbidden(R"((^|/)(machine|host)/)");
  int filesScanned = 0;
  for (const char* folder : {"app", "movie", "player", "display", "sound"}) {
    std::filesystem::path root = std::filesystem::path(KINEMA_SOURCE_DIR) / "src" / folder;
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path());
      std::string line;
      int lineNumber = 0;
      while (std::getline(file, line)) {
        ++lineNumber;
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        EXPECT_FALSE(std::regex_search(match[1].str(), forbidden))
            << entry.path().string() << ":" << lineNumber << ": " << line;
      }
      ++filesScanned;
    }
  }
  EXPECT_GT(filesScanned, 0);
}

}  // namespace
