// The VPK decoder on real frames: a 20-second testsrc2 film and a
// mandelbrot one coded by `kinema-tool encode`, every frame decoded in turn
// against the one before, as straight play does. The same frames go through
// the decoder as it was before (bench/vpk_decoder_before.cpp) right after,
// in the same run: `x_before` is how many times faster the decoder is now,
// `us_frame` its time a frame (the thread's CPU time); the pictures of both
// must be the same.
#include <benchmark/benchmark.h>

#ifdef KINEMA_TOOL_BINARY

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "film/frame_index.h"
#include "film/header_reader.h"
#include "film/vpk_decoder.h"
#include "shell.h"

namespace kinema::bench::before {
void DecodeVpkFrameBefore(uint8_t* current, const uint8_t* previous, const uint8_t* codes, size_t codeLength);
}  // namespace kinema::bench::before

namespace kinema {
namespace {

namespace fs = std::filesystem;

// Every frame's code stream of a film coded from `source` (an ffmpeg lavfi source).
std::vector<std::vector<uint8_t>> RealFrames(const std::string& source) {
  const fs::path dir = fs::temp_directory_path() / ("kinema-vpk-real-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "source.mkv").string(), film = (dir / "REAL.VPK").string();
  bench::Shell("ffmpeg -v error -y -f lavfi -i " + source + "=size=128x120:rate=15 -t 20 -c:v ffv1 " + input);
  bench::Shell(std::string(KINEMA_TOOL_BINARY) + " encode " + input + " -o " + film + " --quiet -y");
  film::Header header;
  std::vector<std::vector<uint8_t>> frames;
  if (film::ReadFilm(film.c_str(), header) == film::Reason::kNone) {
    const film::FrameIndex index(header);
    std::FILE* file = std::fopen(film.c_str(), "rb");
    for (uint32_t i = 0; file != nullptr && i < index.frames(); ++i) {
      std::vector<uint8_t> codes(index.PictureBytes(i));
      if (fseeko(file, static_cast<off_t>(index.RecordStart(i)), SEEK_SET) != 0 ||
          std::fread(codes.data(), 1, codes.size(), file) != codes.size()) {
        break;
      }
      frames.push_back(std::move(codes));
    }
    if (file != nullptr) std::fclose(file);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (frames.empty()) {
    std::fprintf(stderr, "bench: no frames from %s\n", source.c_str());
    std::exit(1);
  }
  return frames;
}

using Decoder = void (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t);

// Decodes every frame in turn; the last picture.
std::vector<uint8_t> DecodeAll(Decoder decode, const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> current(film::kVpkPictureBytes, 0), previous(film::kVpkPictureBytes, 0);
  for (const std::vector<uint8_t>& codes : frames) {
    std::swap(current, previous);
    decode(current.data(), previous.data(), codes.data(), codes.size());
    benchmark::DoNotOptimize(current.data());
  }
  return current;
}

// The thread's CPU time: on a busy machine a preempted decode does not count.
double SecondsOf(Decoder decode, const std::vector<std::vector<uint8_t>>& frames) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  DecodeAll(decode, frames);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
}

void BM_DecodeVpkRealFrames(benchmark::State& state, const char* source) {
  const std::vector<std::vector<uint8_t>> frames = RealFrames(source);
  // The pictures of both decoders, frame by frame.
  {
    std::vector<uint8_t> a(film::kVpkPictureBytes, 0), b = a, pa = a, pb = a;
    for (size_t i = 0; i < frames.size(); ++i) {
      std::swap(a, pa);
      std::swap(b, pb);
      film::DecodeVpkFrame(a.data(), pa.data(), frames[i].data(), frames[i].size());
      bench::before::DecodeVpkFrameBefore(b.data(), pb.data(), frames[i].data(), frames[i].size());
      if (a != b) {
        std::fprintf(stderr, "bench: frame %zu of %s decodes otherwise than before\n", i, source);
        std::exit(1);
      }
    }
  }
  double now = 0, before = 0;
  size_t streamBytes = 0;
  for (const auto& codes : frames) streamBytes += codes.size();
  for (auto _ : state) {
    const double t = SecondsOf(film::DecodeVpkFrame, frames);
    state.SetIterationTime(t);
    now += t;
    before += SecondsOf(bench::before::DecodeVpkFrameBefore, frames);
  }
  const double count = static_cast<double>(state.iterations()) * static_cast<double>(frames.size());
  state.counters["us_frame"] = 1e6 * now / count;
  state.counters["us_frame_before"] = 1e6 * before / count;
  state.counters["x_before"] = before / now;
  state.counters["stream_bytes"] = static_cast<double>(streamBytes) / static_cast<double>(frames.size());
}
BENCHMARK_CAPTURE(BM_DecodeVpkRealFrames, testsrc2, "testsrc2")->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(BM_DecodeVpkRealFrames, mandelbrot, "mandelbrot")->UseManualTime()->Iterations(40);

}  // namespace
}  // namespace kinema

#endif  // KINEMA_TOOL_BINARY
