// kinema-tool's bash completion and manual page, made at build time from the
// commands' tables of options, offer every option that each command's --help
// shows, and the completion every value of the options that take only some.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace kinema::testing {
namespace {

const char* const kCommands[] = {"info", "export", "encode", "thumbnail"};

// A command's options as its --help lists them, each with the values it is
// limited to ("--rate HOW:{board,film}").
std::map<std::string, std::set<std::string>> HelpOptions(const std::string& command) {
  const RunResult help = RunTool({command, "--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  std::map<std::string, std::set<std::string>> options;
  std::istringstream lines(help.out.substr(help.out.find("\nOptions:\n")));
  const std::regex option(R"(^  (?:-\w,)?(--[\w-]+)(?: [^ :]+(?::\{([^}]*)\})?)?)");
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() && !options.empty()) break;  // the end of the list
    std::smatch match;
    if (!std::regex_search(line, match, option)) continue;
    std::set<std::string>& values = options[match[1].str()];
    std::istringstream list(match[2].str());
    for (std::string value; std::getline(list, value, ',');) values.insert(value);
  }
  return options;
}

// What the built completion offers for the words, the last being completed.
std::set<std::string> Completed(const std::string& bash, const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& word : words) array += " '" + word + "'";
  const std::string script = "source " + std::string(KINEMA_BUILD_DIR) + "/bash-completion/kinema-tool; COMP_WORDS=(" +
                             array + "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                             "; _kinema_tool 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const RunResult run = kinema::testing::Run(bash, {"-c", script});
  std::set<std::string> offered;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.insert(line);
  }
  return offered;
}

TEST(ToolPages, TheCompletionOffersEveryOptionAndValueThatHelpShows) {
  const std::string bash = FindProgram("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not installed";
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    const auto options = HelpOptions(command);
    ASSERT_GT(options.size(), 1u);
    std::set<std::string> names;
    for (const auto& [name, values] : options) {
      names.insert(name);
      if (!values.empty()) {
        EXPECT_EQ(Completed(bash, {"kinema-tool", command, name, ""}), values) << name;
      }
    }
    EXPECT_EQ(Completed(bash, {"kinema-tool", command, "--"}), names);
  }
  // The values once missing from the completion.
  EXPECT_TRUE(Completed(bash, {"kinema-tool", "export", "--format", "w"}).count("webm"));
  EXPECT_TRUE(Completed(bash, {"kinema-tool", "encode", "x.mp4", "--sound", "a"}).count("auto"));
}

// The rendered manual page lists, in each command's section, the options
// its --help shows (but --help itself).
TEST(ToolPages, TheManualPageListsEveryOptionThatHelpShows) {
  const std::string man = FindProgram("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed";
  const RunResult page = kinema::testing::Run(man, {"-l", std::string(KINEMA_BUILD_DIR) + "/man/kinema-tool.1"},
                             {{"MANWIDTH", "200"}, {"MANPAGER", "cat"}});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    const size_t start = page.out.find(std::string("\n   ") + command + "\n");
    ASSERT_NE(start, std::string::npos);
    // To the next command's heading, or the next section's.
    const std::string rest = page.out.substr(start + 1);
    std::smatch next;
    ASSERT_TRUE(std::regex_search(rest, next, std::regex(R"(\n(   [a-z]+|[A-Z][A-Z ]+)\n)")));
    const std::string section = "\n" + rest.substr(0, static_cast<size_t>(next.position(0)) + 1);
    std::set<std::string> listed;
    const std::regex entry(R"(\n       (?:-\w, )?(--[\w-]+))");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), entry); it != std::sregex_iterator(); ++it) {
      listed.insert((*it)[1].str());
    }
    std::set<std::string> shown;
    for (const auto& [name, values] : HelpOptions(command)) {
      if (name != "--help") shown.insert(name);
    }
    EXPECT_EQ(listed, shown);
  }
}

}  // namespace
}  // namespace kinema::testing
