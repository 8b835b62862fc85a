#include "gst/gst_films.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "film/kinds.h"
#include "support/wav_files.h"

namespace kinema::testing {

namespace {

// A VPK stream that keeps the first `kept` pairs of pixels of the picture
// before and codes the rest of `picture` as literals.
Bytes ChainedVpkStream(const Bytes& picture, size_t keptPairs) {
  // Each of these bytes stands for four bytes of picture, two 16-bit pixels, so the literals start
  // at keptPairs * 4.
  Bytes out(keptPairs, 0x66);
  out.push_back(0xD0);
  for (size_t i = keptPairs * 4; i + 1 < picture.size(); i += 2) {
    out.push_back(picture[i]);
    out.push_back(static_cast<uint8_t>(picture[i + 1] & 0xFE));
  }
  return out;
}

Bytes VariedBytes(size_t count, uint32_t seed) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte comes from bits 16
    // to 23.
    out[i] = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

}  // namespace

Bytes BuildGstFilm(const GstFilm& f) {
  const film::FileKind kind = film::KindOfPath(f.name);
  const film::Layout layout = film::LayoutOf(kind);
  FilmSpec spec;
  spec.audioFormat = f.audioFormat;
  spec.audioBytes = f.audioBytes;
  if (layout == film::Layout::kSjv) {
    spec.width = f.width;
    spec.height = f.height;
  }
  // A height of 0 stays 0 in the spec, but the picture itself must be made at 192 by 128.
  const int width = layout == film::Layout::kSjv && f.height == 0 ? 192 : spec.width;
  const int height = layout == film::Layout::kSjv && f.height == 0 ? 128 : spec.height;
  for (uint32_t i = 0; i < f.frames; ++i) {
    Bytes picture = NumberedPicture(width, height, static_cast<int>(i));
    // Frame 0 keeps 0 pairs, as no picture precedes it; frame 1 keeps 37 % 11 = 4 times 500, 2000
    // pairs or 8000 bytes.
    spec.frames.push_back(layout == film::Layout::kVpk ? ChainedVpkStream(picture, (i * 37 % 11) * 500) : picture);
    spec.audio.push_back(VariedBytes(f.audioBytes, i + 1));
  }
  return layout == film::Layout::kVpk ? BuildVpk(spec) : layout == film::Layout::kSjv ? BuildSjv(spec) : BuildSiv(spec);
}

namespace {

// The system's plugins that the tests' pipelines and tools use, and no other:
// whatever else a machine has installed (FFmpeg's plugin, say, whose start-up
// leaves GLib's memory for the leak checker to find) is not in the registry.
constexpr const char* kSystemPlugins[] = {
    "coreelements", "playback", "typefindfunctions", "app",   "audioconvert", "audioresample",
    "videoconvertscale", "png", "multifile", "wavenc", "pbtypes",
};

// A folder in the build tree with links to those plugins (made once; the
// tests that run at once make the same links).
std::string SystemPluginFolder() {
  const std::string folder = std::string(KINEMA_GST_PLUGIN_DIR) + "/system-plugins";
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  for (const char* plugin : kSystemPlugins) {
    const std::string file = std::string("libgst") + plugin + ".so";
    const std::filesystem::path target = std::filesystem::path(KINEMA_GST_SYSTEM_PLUGIN_DIR) / file;
    const std::filesystem::path link = std::filesystem::path(folder) / file;
    if (std::filesystem::exists(target, code) && !std::filesystem::is_symlink(link, code)) {
      std::filesystem::create_symlink(target, link, code);  // another test may have made it meanwhile
    }
  }
  return folder;
}

}  // namespace

std::map<std::string, std::string> GstEnvironment() {
  std::map<std::string, std::string> env = {
      {"GST_PLUGIN_PATH", KINEMA_GST_PLUGIN_DIR},
      {"GST_PLUGIN_SYSTEM_PATH_1_0", SystemPluginFolder()},
      {"GST_REGISTRY", std::string(KINEMA_GST_PLUGIN_DIR) + "/registry.bin"},
  };
  if (std::string(KINEMA_GST_PRELOAD).find('/') != std::string::npos) {
    env["LD_PRELOAD"] = KINEMA_GST_PRELOAD;
    env["ASAN_OPTIONS"] = "detect_leaks=0";
  }
  return env;
}

RunResult RunGst(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"120", tool};
  all.insert(all.end(), args.begin(), args.end());
  return Run(FindProgram("timeout"), all, GstEnvironment());
}

RunResult RunGstShell(const std::string& command) { return RunGst("sh", {"-c", command}); }

Export ReadOutput(const std::string& dir) {
  Export out;
  for (const std::string& name : Listing(dir)) {
    if (name.rfind("frame-", 0) != 0) continue;
    film::RgbImage image;
    // Stopping at the first unreadable picture leaves the count short, which a comparison of sizes
    // then shows.
    if (!film::ReadPng(dir + "/" + name, image)) break;
    out.pictures.push_back(std::move(image));
  }
  if (std::filesystem::exists(dir + "/sound.wav")) out.samples = ReadWavFile(dir + "/sound.wav", out.rateHz);
  return out;
}

Export ExportOf(const std::string& film, const std::string& dir) {
  const RunResult run = RunTool({"export", film, dir, "--quiet"});
  if (run.exitCode != 0) return {};
  return ReadOutput(dir);
}

std::vector<std::string> ConversionPipeline(const std::vector<std::string>& source, const std::string& dir,
                                            bool sound) {
  std::vector<std::string> args = {"-q"};
  args.insert(args.end(), source.begin(), source.end());
  // Each branch has its own queue, and so its own thread; without them one sink waiting for its
  // first buffer could hold up the other branch.
  for (const char* part : {"!", "decodebin", "name=d", "d.", "!", "queue", "!", "videoconvert", "!",
                           "video/x-raw,format=RGB", "!", "pngenc", "!", "multifilesink"}) {
    args.push_back(part);
  }
  // Zero padding makes the order of names the order of frames: frame-000002 sorts before
  // frame-000010.
  args.push_back("location=" + dir + "/frame-%06d.png");
  if (sound) {
    for (const char* part :
         {"d.", "!", "queue", "!", "audioconvert", "!", "audio/x-raw,format=S16LE", "!", "wavenc", "!", "filesink"}) {
      args.push_back(part);
    }
    args.push_back("location=" + dir + "/sound.wav");
  }
  return args;
}

}  // namespace kinema::testing
