// The host settings' one table and what is made of it: the reader reads
// exactly its variables, --help and the manual page list them in its order,
// and the README's table of host settings is the table's own.
#include "host/host_settings_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/usage.h"

namespace kinema::host {
namespace {

std::vector<std::string> TableVariables() {
  std::vector<std::string> names;
  for (const HostSettingRow& row : HostSettingRows()) names.push_back(row.variable);
  return names;
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The variables named in `text` between `from` and `to`, each where
// `before` + NAME + `after` stands, in their order.
std::vector<std::string> Named(const std::string& text, const std::string& from, const std::string& to,
                               const std::string& before, const std::string& after) {
  std::vector<std::string> names;
  const size_t start = text.find(from);
  if (start == std::string::npos) return names;
  const size_t end = text.find(to, start);
  const std::string section = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (size_t at = section.find(before + "KINEMA_"); at != std::string::npos;
       at = section.find(before + "KINEMA_", at + 1)) {
    const size_t name = at + before.size();
    const size_t stop = section.find(after, name);
    names.push_back(section.substr(name, stop - name));
  }
  return names;
}

std::vector<std::string> asked;
const char* Asking(const char* name) {
  asked.emplace_back(name);
  return nullptr;
}

TEST(HostSettingsTable, TheReaderReadsEveryVariableOfTheTableAndNoOther) {
  asked.clear();
  HostSettings settings;
  ASSERT_TRUE(ReadHostSettings(settings, false, Asking));
  const std::vector<std::string> table = TableVariables();
  EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), std::set<std::string>(table.begin(), table.end()));
  EXPECT_EQ(std::set<std::string>(table.begin(), table.end()).size(), table.size()) << "a variable twice";
}

TEST(HostSettingsTable, HelpAndTheManualPageListTheVariablesInItsOrder) {
  const std::vector<std::string> table = TableVariables();
  EXPECT_EQ(Named(HostUsage(), "Host settings (environment):\n", "\n\n", "\n  ", "="), table);
  const std::string page = ReadText(std::string(KINEMA_BUILD_DIR) + "/man/kinema.1");
  ASSERT_FALSE(page.empty()) << "the manual page was not made";
  EXPECT_EQ(Named(page, ".SH ENVIRONMENT", ".SH FILES", ".TP\n.B ", "\n"), table);
}

TEST(HostSettingsTable, TheReadmesTableIsTheTables) {
  const std::string readme = ReadText(std::string(KINEMA_SOURCE_DIR) + "/README.md");
  const std::string head = "| variable | values | default |\n";
  const size_t start = readme.find(head);
  ASSERT_NE(start, std::string::npos);
  const size_t end = readme.find("\n\n", start);
  EXPECT_EQ(readme.substr(start, end + 1 - start), HostSettingsReadmeTable())
      << "the README's table of host settings, as the table gives it:\n"
      << HostSettingsReadmeTable();
}

}  // namespace
}  // namespace kinema::host
