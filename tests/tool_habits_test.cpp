// kinema-tool with the habits of command-line media tools: --version, `-`
// for standard input and output in pipes, the picture's shape kept by
// default, loud sound fitted to the film's sound format, words that agree
// with their numbers, and a progress line that fits the terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/run.h"

namespace kinema::tools {
namespace {

using kinema::testing::RunResult;

RunResult Tool(const std::vector<std::string>& args) { return kinema::testing::Run(KINEMA_TOOL_BINARY, args); }

TEST(ToolHabits, VersionIsTheBuildsOwn) {
  std::ifstream cmake(std::string(KINEMA_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream text;
  text << cmake.rdbuf();
  std::smatch match;
  const std::string lists = text.str();
  ASSERT_TRUE(std::regex_search(lists, match, std::regex(R"(project\(kinema VERSION ([0-9.]+))")));
  const RunResult version = Tool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "kinema-tool " + match[1].str() + "\n");
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace kinema::tools
