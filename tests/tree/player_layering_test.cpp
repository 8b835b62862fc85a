// Each program's folders include only what lies below them: the DOS player
// reaches the machine only through its platform seam and knows nothing of the
// host, which hears the player's status beside the seam, not through it (the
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
  const char* folder;     // below the source tree
  const char* forbidden;  // includes that must not appear there
};

TEST(PlayerLayering, EachFolderIncludesNothingAboveIt) {
  const LayerRule rules[] = {
      {"src/dos", R"(^(machine|host)/)"},
      {"src/dos/player", R"(^dos/app/)"},
      {"src/dos/movie", R"(^dos/(app|player|display|sound)/)"},
      {"src/dos/display", R"(^dos/(app|player|movie|sound)/)"},
      {"src/dos/sound", R"(^dos/(app|player|display|movie)/)"},
      {"src/dos/platform", R"(^dos/(app|player|movie|display|sound|options)/)"},
      {"src/dos/options", R"(^dos/(app|player|movie|display|sound|platform)/)"},
      // One run of the player over a fresh machine serves every host alike.
      {"src/run", R"(^(host|web)/)"},
      // The machine serves whichever host it is given, through its Host interface alone.
      {"src/machine", R"(^host/)"},
      // The player's status is told beside the seam: the host needs nothing of the seam itself.
      {"src/host", R"(^(dos/platform|web)/)"},
      // The web host is the native hosts' sibling: of src/host it takes only
      // the parts that need no library (the key table, the pace, the status text,
      // the screens shown as their sound is heard).
      {"src/web", R"(^dos/platform/|^host/(?!(key_mapping|pacing|realtime_clock|playback_view|host_parts|film_end_note|screen_queue)\.h$))"},
      {"src/base", R"(^(film|dos|machine|host)/)"},
      {"src/film", R"(^(dos|machine|host|gst)/)"},
      {"src/gst", R"(^(dos|machine|host|tools)/)"},
      {"tools", R"(^(dos|machine|host)/)"},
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
    const std::filesystem::path root = std::filesystem::path(KINEMA_SOURCE_DIR) / rule.folder;
    if (!std::filesystem::is_directory(root)) continue;
    int filesScanned = 0;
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
    EXPECT_GT(filesScanned, 0) << rule.folder;
  }
}

}  // namespace
