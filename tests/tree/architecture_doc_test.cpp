// docs/ARCHITECTURE.md gives every folder of the source tree a line: a
// folder added without one, or one the page names that is gone, fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folders that hold the tree's own files (not what tools fetch or
// fuzzing keeps): every folder below these, as `path/`.
std::set<std::string> FoldersOfTheTree() {
  const fs::path root = KINEMA_SOURCE_DIR;
  std::set<std::string> folders;
  for (const char* top : {"src", "tools", "tests", "bench", "fuzz", "scripts", "dist", "cmake", "docs"}) {
    if (!fs::is_directory(root / top)) continue;
    folders.insert(std::string(top) + "/");
    for (auto it = fs::recursive_directory_iterator(root / top); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_directory()) continue;
      const std::string name = it->path().filename().string();
      const std::string path = fs::relative(it->path(), root).generic_string() + "/";
      // npm's packages for the browser test, hidden folders, and the
      // fuzzers' kept inputs (a folder a harness, under fuzz/corpus/'s line).
      const bool corpusOfOne = path.rfind("fuzz/corpus/", 0) == 0 && path != "fuzz/corpus/";
      if (name == "node_modules" || name == "__pycache__" || name.front() == '.' || corpusOfOne) {
        it.disable_recursion_pending();
        continue;
      }
      folders.insert(path);
    }
  }
  return folders;
}

TEST(ArchitecturePage, EveryFolderHasItsLineAndEveryFolderNamedIsThere) {
  std::ifstream page(std::string(KINEMA_SOURCE_DIR) + "/docs/ARCHITECTURE.md");
  ASSERT_TRUE(page) << "docs/ARCHITECTURE.md is missing";
  // The folder lines: "| `src/film/` | ..." in the page's tables of folders.
  std::set<std::string> lines;
  const std::regex row(R"(^\| `([a-z][^`]*/)` \|)");
  for (std::string text; std::getline(page, text);) {
    std::smatch match;
    if (std::regex_search(text, match, row)) lines.insert(match[1].str());
  }
  for (const std::string& folder : FoldersOfTheTree()) {
    EXPECT_TRUE(lines.count(folder)) << folder << " has no line in docs/ARCHITECTURE.md (a row \"| `" << folder
                                     << "` | what it holds |\")";
  }
  for (const std::string& named : lines) {
    EXPECT_TRUE(fs::is_directory(fs::path(KINEMA_SOURCE_DIR) / named)) << named << " is named there but is gone";
  }
}

}  // namespace
