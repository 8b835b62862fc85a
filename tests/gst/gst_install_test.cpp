// The plugin installed: `cmake --install` puts the module into GStreamer's
// plugin folder below the prefix, where gst-inspect-1.0 finds it, and the
// Debian package holds it and depends on GStreamer's libraries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "gst/gst_films.h"
#include "support/debian_package.h"

namespace kinema::testing {
namespace {

namespace fs = std::filesystem;

TEST(GstInstalled, TheModuleLiesInGStreamersPluginFolderBelowThePrefixAndLoads) {
  if (access(KINEMA_CMAKE, X_OK) != 0) GTEST_SKIP() << KINEMA_CMAKE << " is missing";
  TempDir dir;
  // Inside a TEST body the plain name Run would find the member function of gtest's Test class,
  // hence the full name.
  const RunResult install =
      kinema::testing::Run(KINEMA_CMAKE, {"--install", KINEMA_BUILD_DIR, "--prefix", dir / "prefix"});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const std::string plugins = dir / ("prefix/" + std::string(KINEMA_GST_INSTALLED_PLUGIN_DIR));
  // Checked before the tools are looked for, so the installed file is tested even where
  // gst-inspect-1.0 is absent.
  ASSERT_TRUE(fs::is_regular_file(plugins + "/libgstkinema.so")) << plugins;
  if (FindProgram("gst-inspect-1.0").empty()) GTEST_SKIP() << "GStreamer's tools are not installed";
  std::map<std::string, std::string> env = GstEnvironment();
  // Replaces the build tree's folder, so that the build's own module cannot stand in for the
  // installed one; the registry in the temporary folder starts empty and remembers no earlier
  // path.
  env["GST_PLUGIN_PATH"] = plugins;
  env["GST_REGISTRY"] = dir / "registry.bin";
  const RunResult inspect = kinema::testing::Run(FindProgram("gst-inspect-1.0"), {"kinema"}, env);
  EXPECT_EQ(inspect.exitCode, 0) << inspect.err;
  // The path printed shows which copy of the module was loaded.
  EXPECT_NE(inspect.out.find(plugins + "/libgstkinema.so"), std::string::npos) << inspect.out;
}

TEST(GstInstalled, TheDebianPackageHoldsThePluginAndDependsOnGStreamer) {
  const std::string dpkgDeb = FindProgram("dpkg-deb");
  // dpkg-shlibdeps works out Depends from the libraries a binary links to, so the check below
  // needs it as well.
  if (dpkgDeb.empty() || FindProgram("dpkg-shlibdeps").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
  if (access(KINEMA_CPACK, X_OK) != 0) GTEST_SKIP() << KINEMA_CPACK << " is missing";
  TempDir dir;
  const PackedPackage packed = PackThisBuild(dir.path());
  ASSERT_EQ(packed.pack.exitCode, 0) << packed.pack.out << packed.pack.err;
  ASSERT_FALSE(packed.deb.empty()) << packed.pack.out;
  const std::string& deb = packed.deb;
  const RunResult contents = kinema::testing::Run(dpkgDeb, {"-c", deb});
  // dpkg-deb lists paths as in the archive, with a leading "./" and the /usr prefix.
  EXPECT_NE(contents.out.find("./usr/" + std::string(KINEMA_GST_INSTALLED_PLUGIN_DIR) + "/libgstkinema.so"),
            std::string::npos)
      << contents.out;
  const RunResult depends = kinema::testing::Run(dpkgDeb, {"-f", deb, "Depends"});
  for (const char* library : {"libgstreamer1.0-0", "libgstreamer-plugins-base1.0-0"}) {
    // A search within the field, so version bounds after a package's name do not matter.
    EXPECT_NE(depends.out.find(library), std::string::npos) << library << " in " << depends.out;
  }
  // This package brings decodebin and the converters, which are plugins found at run time and so
  // not among the linked libraries.
  EXPECT_NE(kinema::testing::Run(dpkgDeb, {"-f", deb, "Recommends"}).out.find("gstreamer1.0-plugins-base"),
            std::string::npos);
}

}  // namespace
}  // namespace kinema::testing
