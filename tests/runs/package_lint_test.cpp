// The Debian package that `cpack` makes of this build, as lintian checks it:
// no error and no warning (a DEP-5 copyright file, a change log, manual pages
// in gzip -9n, a description that fits its lines), and programs hardened as
// Debian's are (PIE, bound at start; fortified where the build optimises
// without a sanitizer). Skipped where lintian is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/debian_package.h"
#include "support/run.h"

namespace kinema {
namespace {

using testing::RunResult;

// The lines of lintian's report that start with one of `kinds` ("E: ",
// "W: ") or name one of `tags`.
std::vector<std::string> Findings(const std::string& report, const std::vector<std::string>& kinds,
                                  const std::vector<std::string>& tags) {
  std::vector<std::string> found;
  std::stringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    bool counts = false;
    for (const std::string& kind : kinds) counts = counts || line.rfind(kind, 0) == 0;
    for (const std::string& tag : tags) counts = counts || line.find(": " + tag) != std::string::npos;
    if (counts) found.push_back(line);
  }
  return found;
}

TEST(DebianPackage, LintianFindsNoErrorOrWarning) {
  const std::string lintian = testing::FindProgram("lintian");
  if (lintian.empty()) GTEST_SKIP() << "lintian is not installed";
  if (access(KINEMA_CPACK, X_OK) != 0) GTEST_SKIP() << KINEMA_CPACK << " is missing";
  testing::TempDir dir;
  const testing::PackedPackage packed = testing::PackThisBuild(dir.path());
  ASSERT_EQ(packed.pack.exitCode, 0) << packed.pack.out << packed.pack.err;
  ASSERT_FALSE(packed.deb.empty()) << packed.pack.out;
  const std::string& deb = packed.deb;

  const RunResult lint = testing::Run(
      lintian, {"--no-cfg", "--display-info", "--tag-display-limit", "0", "--fail-on", "error,warning", deb});
  std::vector<std::string> tags = {"hardening-no-bindnow", "hardening-no-relro", "hardening-no-pie"};
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
  tags.push_back("hardening-no-fortify-functions");
#endif
  std::string found;
  for (const std::string& line : Findings(lint.out, {"E: ", "W: "}, tags)) found += line + "\n";
  EXPECT_EQ(found, "") << lint.err;
  // 1 is lintian failing to run, 2 an error or a warning found.
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
}

}  // namespace
}  // namespace kinema
