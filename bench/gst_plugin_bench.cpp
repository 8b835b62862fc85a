// The GStreamer plugin against FFmpeg, in the same run: a 10-minute VPK film
// with ADPCM sound decoded through the plugin to fakesink (gst-launch-1.0,
// decodebin) against ffmpeg decoding the same film exported to MKV (FFV1 and
// FLAC) to its null muxer ("x_ffmpeg": our time / ffmpeg's); and the time of
// a seek near the film's end in a paused pipeline, the first one right after
// the pipeline is ready and later ones ("first_ms", "seek_ms"); and the
// wait of a person opening the film, from gst_element_set_state: to PAUSED
// ("paused_ms") and to the first seek done ("seek_done_ms"), against the
// same for its MKV export ("mkv_paused_ms", "mkv_seek_done_ms"), each the
// median of alternated opens after one of each that loads the plugins.
//
// KINEMA_BENCH_GST_PLUGIN_DIR names another build's plugin folder (the
// baseline's: scripts/bench-gst-open.sh), KINEMA_BENCH_GST_FILMS a folder
// where the films are kept from one run to the next.
#include <benchmark/benchmark.h>

#ifdef KINEMA_GST_PLUGIN_DIR

#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell.h"

namespace {

namespace fs = std::filesystem;

using kinema::bench::Seconds;
using kinema::bench::Shell;

struct LongFilm {
  std::string dir;
  std::string film;          // 9,000 frames at 15 fps with ADPCM sound
  std::string mkv;           // the same, exported
  double ffmpegSeconds = 0;  // ffmpeg decoding the MKV, the median of three runs
};

const LongFilm& TheLongFilm() {
  static const LongFilm film = [] {
    LongFilm f;
    const char* kept = std::getenv("KINEMA_BENCH_GST_FILMS");
    f.dir = kept != nullptr && *kept != '\0'
                ? std::string(kept)
                : (fs::temp_directory_path() / ("kinema-gst-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(f.dir);
    const std::string source = f.dir + "/source.mkv";
    f.film = f.dir + "/LONG.VPK";
    f.mkv = f.dir + "/long.mkv";
    if (!fs::exists(f.mkv)) {
      Shell(
          "ffmpeg -v error -y -f lavfi -i testsrc2=size=128x120:rate=15 -f lavfi -i "
          "sine=frequency=300:sample_rate=44100 -t 600 -c:v libx264 -preset ultrafast -c:a flac " +
          source);
      Shell(std::string(KINEMA_TOOL_BINARY) + " encode " + source + " -o " + f.film + " --quiet -y");
      Shell(std::string(KINEMA_TOOL_BINARY) + " export " + f.film + " " + f.mkv + " --quiet -y");
    }
    if (std::getenv("KINEMA_BENCH_GST_OPEN_ONLY") == nullptr) {
      std::vector<double> runs;
      for (int i = 0; i < 3; ++i) runs.push_back(Seconds([&] { Shell("ffmpeg -v error -i " + f.mkv + " -f null -"); }));
      std::sort(runs.begin(), runs.end());
      f.ffmpegSeconds = runs[1];
    }
    // This build's plugin (or the one named), with a registry of its own.
    const char* other = std::getenv("KINEMA_BENCH_GST_PLUGIN_DIR");
    const std::string plugins = other != nullptr && *other != '\0' ? other : KINEMA_GST_PLUGIN_DIR;
    setenv("GST_PLUGIN_PATH", plugins.c_str(), 1);
    setenv("GST_REGISTRY", (plugins + "/registry-bench.bin").c_str(), 1);
    if (kept == nullptr || *kept == '\0') {
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(TheLongFilm().dir, ignored);
      });
    }
    return f;
  }();
  return film;
}

void BM_FfmpegDecodeMkv(benchmark::State& state) {
  const LongFilm& f = TheLongFilm();
  for (auto _ : state) state.SetIterationTime(Seconds([&] { Shell("ffmpeg -v error -i " + f.mkv + " -f null -"); }));
}
BENCHMARK(BM_FfmpegDecodeMkv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GstDecodeToFakesink(benchmark::State& state) {
  const LongFilm& f = TheLongFilm();
  const std::string command =
      "gst-launch-1.0 -q filesrc location=" + f.film + " ! decodebin name=d d. ! fakesink d. ! fakesink";
  Shell(command);  // the registry, once
  double total = 0;
  for (auto _ : state) {
    const double t = Seconds([&] { Shell(command); });
    state.SetIterationTime(t);
    total += t;
  }
  state.counters["x_ffmpeg"] = total / static_cast<double>(state.iterations()) / f.ffmpegSeconds;
}
BENCHMARK(BM_GstDecodeToFakesink)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

bool Settle(GstElement* pipeline) {
  return gst_element_get_state(pipeline, nullptr, nullptr, 60 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
}

void BM_GstSeekNearTheEnd(benchmark::State& state) {
  const LongFilm& f = TheLongFilm();
  gst_init(nullptr, nullptr);
  const std::string description =
      "filesrc location=" + f.film +
      " ! decodebin name=d d. ! queue ! fakesink sync=false d. ! queue ! fakesink sync=false";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (!Settle(pipeline)) {
    std::fprintf(stderr, "bench: the pipeline does not pause: %s\n", description.c_str());
    std::exit(1);
  }
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  auto seek = [&](gint64 at) {
    return Seconds([&] {
      if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, at) || !Settle(pipeline)) {
        std::fprintf(stderr, "bench: the seek to %" GST_TIME_FORMAT " fails\n", GST_TIME_ARGS(at));
        std::exit(1);
      }
    });
  };
  gint64 duration = 0;
  gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration);
  const double first = seek(duration - 3 * GST_SECOND);
  double total = 0;
  int64_t i = 0;
  for (auto _ : state) {
    const double t = seek(duration - (2 + i++ % 7) * GST_SECOND - GST_SECOND / 3);
    state.SetIterationTime(t);
    total += t;
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  state.counters["first_ms"] = 1e3 * first;
  state.counters["seek_ms"] = 1e3 * total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GstSeekNearTheEnd)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// Seconds from gst_element_set_state(PAUSED) until the pipeline is paused
// and, with `seek`, until a seek near the end (made as soon as it is paused)
// is done too.
// Without GStreamer's FFV1 decoder (gstreamer1.0-libav) the MKV is only
// demuxed, which its figure does not count.
double OpenSeconds(const std::string& file, bool seek) {
  static const bool ffv1 = [] {
    GstElementFactory* factory = gst_element_factory_find("avdec_ffv1");
    if (factory != nullptr) gst_object_unref(factory);
    return factory != nullptr;
  }();
  const bool demuxOnly = !ffv1 && file.size() > 4 && file.compare(file.size() - 4, 4, ".mkv") == 0;
  const std::string description =
      "filesrc location=" + file + (demuxOnly ? " ! matroskademux name=d" : " ! decodebin name=d") +
      " d. ! queue ! fakesink sync=false d. ! queue ! fakesink sync=false";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  const double seconds = Seconds([&] {
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (!Settle(pipeline)) {
      std::fprintf(stderr, "bench: the pipeline does not pause: %s\n", description.c_str());
      std::exit(1);
    }
    if (!seek) return;
    gint64 duration = 0;
    gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration);
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, duration - 3 * GST_SECOND) || !Settle(pipeline)) {
      std::fprintf(stderr, "bench: the first seek fails: %s\n", description.c_str());
      std::exit(1);
    }
  });
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_GstOpen(benchmark::State& state) {
  const LongFilm& f = TheLongFilm();
  gst_init(nullptr, nullptr);
  for (const std::string& file : {f.film, f.mkv}) OpenSeconds(file, true);  // the plugins loaded
  std::vector<double> paused, seekDone, mkvPaused, mkvSeekDone;
  for (auto _ : state) {
    const double t = OpenSeconds(f.film, false);
    state.SetIterationTime(t);
    paused.push_back(t);
    mkvPaused.push_back(OpenSeconds(f.mkv, false));
    seekDone.push_back(OpenSeconds(f.film, true));
    mkvSeekDone.push_back(OpenSeconds(f.mkv, true));
  }
  state.counters["paused_ms"] = 1e3 * Median(paused);
  state.counters["seek_done_ms"] = 1e3 * Median(seekDone);
  state.counters["mkv_paused_ms"] = 1e3 * Median(mkvPaused);
  state.counters["mkv_seek_done_ms"] = 1e3 * Median(mkvSeekDone);
  GstElementFactory* ffv1 = gst_element_factory_find("avdec_ffv1");
  state.SetLabel(ffv1 != nullptr ? "MKV decoded" : "MKV demuxed only (no avdec_ffv1)");
  if (ffv1 != nullptr) gst_object_unref(ffv1);
}
BENCHMARK(BM_GstOpen)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

#endif  // KINEMA_GST_PLUGIN_DIR
