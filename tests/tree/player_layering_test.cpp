// Each program's folders include only what lies below them: the DOS player
// and the emulated machine meet only at the platform seam (src/platform),
// which includes nothing of either, and neither includes the other; the player
// knows nothing of the host, which hears the player's status beside the seam,
// not through it (the
// web host takes of the native hosts' folder only its library-free parts); the
// base (the error value) stands on the standard library alone and the film
// library on the base; the tools and the GStreamer plugin reach nothing of
// src/ but these two, and the tools' commands stand on their shared parts,
// apart from each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

struct LayerRule {
  const char* folder;           // below the source tree
  const char* forbidden;        // includes that must not appear there
  const char* files = nullptr;  // the files of the folder it holds for (all when null)
};

TEST(PlayerLayering, EachFolderIncludesNothingAboveIt) {
  const LayerRule rules[] = {
      // The seam: the primitives alone, over the standard library.
      {"src/platform", R"(^(?!platform/))"},
      {"src/dos", R"(^(machine|host|web)/)"},
      {"src/dos/player", R"(^dos/app/)"},
      {"src/dos/movie", R"(^dos/(app|player|display|sound)/)"},
      {"src/dos/display", R"(^dos/(app|player|movie|sound)/)"},
      {"src/dos/sound", R"(^dos/(app|player|display|movie)/)"},
      {"src/dos/system", R"(^dos/(app|player|movie|display|sound|options)/)"},
      {"src/dos/options", R"(^dos/(app|player|movie|display|sound|system)/)"},
      // One run of the player over a fresh machine serves every host alike.
      {"src/run", R"(^(host|web)/)"},
      // The machine serves whichever host it is given, through its Host
      // interface alone, and whichever program calls the platform primitives.
      {"src/machine", R"(^(dos|host|web)/)"},
      // The player's status is told beside the seam: the host needs nothing of the seam itself.
      {"src/host", R"(^(platform|web)/)"},
      // The web host is the native hosts' sibling: of src/host it takes only
      // the parts that need no library, the ones the build makes a library of
      // their own (KINEMA_HOST_PARTS in CMakeLists.txt).
      {"src/web", "^platform/|^host/(?!(" KINEMA_HOST_PARTS ")\\.h$)"},
      // Those parts build on nothing else of the host's (and on no library:
      // their library is built without SDL).
      {"src/host", "^host/(?!(" KINEMA_HOST_PARTS ")\\.h$)", "^(" KINEMA_HOST_PARTS ")\\.(h|cpp)$"},
      {"src/base", R"(^(film|platform|dos|machine|host)/)"},
      {"src/film", R"(^(platform|dos|machine|host|gst)/)"},
      {"src/gst", R"(^(platform|dos|machine|host|tools)/)"},
      {"tools", R"(^(platform|dos|machine|host)/)"},
      // The tools' shared parts lie below the commands, none of which knows
      // another or the table of commands.
      {"tools/text", R"(^(files|run|reader|media|info|export|encode|thumbnail)/|^commands?\.h$)"},
      {"tools/files", R"(^(text|run|reader|media|info|export|encode|thumbnail)/|^commands?\.h$)"},
      {"tools/run", R"(^(reader|media|batch|info|export|encode|thumbnail)/|^commands?\.h$)"},
      // Many films in one command runs the commands' own runs, which it does not know.
      {"tools/batch", R"(^(media|info|export|encode|thumbnail|pages)/|^commands?\.h$)"},
      {"tools/reader", R"(^(files|run|media|info|export|encode|thumbnail)/|^commands?\.h$)"},
      {"tools/media", R"(^(reader|info|export|encode|thumbnail)/|^commands?\.h$)"},
      {"tools/info", R"(^(export|encode|thumbnail)/|^commands\.h$)"},
      {"tools/export", R"(^(info|encode|thumbnail)/|^commands\.h$)"},
      {"tools/encode", R"(^(info|export|thumbnail)/|^commands\.h$)"},
      {"tools/thumbnail", R"(^(info|export|encode)/|^commands\.h$)"},
  };
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const LayerRule& rule : rules) {
    const std::regex forbidden(rule.forbidden);
    const std::regex files(rule.files != nullptr ? rule.files : ".*");
    const std::filesystem::path root = std::filesystem::path(KINEMA_SOURCE_DIR) / rule.folder;
    if (!std::filesystem::is_directory(root)) continue;
    int filesScanned = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || !std::regex_match(entry.path().filename().string(), files)) continue;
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
    EXPECT_GT(filesScanned, 0) << rule.folder;
  }
}

}  // namespace
