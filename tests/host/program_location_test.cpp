// Where the player looks for KINEMA.INI: beside itself in the build tree,
// in the user's configuration folder anywhere else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "host/program_location.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::host {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> environment;
const char* FakeEnvironment(const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? nullptr : it->second.c_str();
}

TEST(ProgramLocation, TheBuildTreeIsTheFolderAndWhatLiesBelowItAfterLinksAreResolved) {
  testing::TempDir dir;
  fs::create_directories(dir / "build/sub");
  fs::create_directories(dir / "build2");
  fs::create_directories(dir / "usr/bin");
  for (const char* file : {"build/kinema", "build/sub/kinema", "build2/kinema", "usr/bin/kinema"}) {
    testing::WriteText(dir / file, "");
  }
  fs::create_symlink(dir / "build", dir / "link-to-build");
  fs::create_symlink(dir / "build/kinema", dir / "usr/bin/linked");
  const std::pair<std::string, bool> cases[] = {
      {"build/kinema", true},        {"build/sub/kinema", true}, {"build2/kinema", false},
      {"usr/bin/kinema", false},     {"link-to-build/kinema", true},
      {"usr/bin/linked", true},  // a link into the build tree runs the program there
  };
  for (const auto& [program, inside] : cases) {
    EXPECT_EQ(InBuildTree(dir / program, dir / "build"), inside) << program;
    EXPECT_EQ(InBuildTree(dir / program, dir / "link-to-build/"), inside) << program << " (build folder as a link)";
  }
  EXPECT_FALSE(InBuildTree(dir / "build/kinema", ""));
  // The program that runs these tests is in the build tree it was built in.
  EXPECT_TRUE(InBuildTree(ProgramFile("kinema-tests"), BuildDirectory()));
}

TEST(ProgramLocation, TheConfigurationFolderFollowsXdgConfigHomeThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {{{"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/h"}}, "/x/config/kinema"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/kinema"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config/kinema"},  // not absolute: passed over
      {{{"HOME", "/h"}}, "/h/.config/kinema"},
  };
  for (const Case& c : cases) {
    environment = c.env;
    EXPECT_EQ(ConfigFolder(FakeEnvironment), c.want);
    EXPECT_EQ(PlayerProgramPath("/usr/bin/kinema", "/src/build", FakeEnvironment), c.want + "/kinema");
    EXPECT_EQ(PlayerProgramPath("/src/build/kinema", "/src/build", FakeEnvironment), "/src/build/kinema");
  }
  // Without HOME the password file's home counts.
  environment = {};
  const std::string home = ConfigFolder(FakeEnvironment);
  EXPECT_TRUE(home.empty() || (home.front() == '/' && home.ends_with("/.config/kinema"))) << home;
}

}  // namespace
}  // namespace kinema::host
