// The frame-rate path of a picture: decoding a VPK frame, converting it to
// ScreenPixels, and writing one line at each zoom. Every benchmark but the
// memcpy ones also times memcpy of the same number of output bytes, as many
// times, right after its own loop, and reports the throughput ratio as the
// counter `vs_memcpy` (1 = as fast as memcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "dos/display/display_state.h"
#include "dos/display/line_writers.h"
#include "film/pixels.h"
#include "film/vpk_decoder.h"
#include "support/pictures.h"

namespace kinema {
using namespace film;
namespace {

using Clock = std::chrono::steady_clock;
using testing::RandomBytes;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// memcpy of `bytes` bytes, `times` times, between two buffers of their own.
double MemcpySeconds(size_t bytes, int64_t times) {
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  benchmark::DoNotOptimize(from.data());
  const Clock::time_point start = Clock::now();
  for (int64_t i = 0; i < times; ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return SecondsSince(start);
}

void ReportAgainstMemcpy(benchmark::State& state, double seconds, size_t outputBytes) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(outputBytes));
  state.counters["vs_memcpy"] = MemcpySeconds(outputBytes, state.iterations()) / seconds;
}

void BM_ConvertPixels(benchmark::State& state) {
  const std::vector<uint8_t> source = RandomBytes(kVpkPictureBytes, 1);
  std::vector<uint8_t> destination(kVpkPictureBytes);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    ConvertPixels(destination.data(), source.data(), kVpkPictureBytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, SecondsSince(start), kVpkPictureBytes);
}
BENCHMARK(BM_ConvertPixels);

void BM_MemcpyPicture(benchmark::State& state) {
  const std::vector<uint8_t> source = RandomBytes(kVpkPictureBytes, 1);
  std::vector<uint8_t> destination(kVpkPictureBytes);
  size_t bytes = kVpkPictureBytes;
  benchmark::DoNotOptimize(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kVpkPictureBytes);
}
BENCHMARK(BM_MemcpyPicture);

// One 128-pixel line (256 bytes), written as the playback loop writes it.
void WriteLineBenchmark(benchmark::State& state, LineWriter write, size_t outputBytes) {
  const std::vector<uint8_t> source = RandomBytes(256, 2);
  std::vector<uint8_t> destination(1024);
  display.lineStride = 256;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    write(destination.data(), source.data());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, SecondsSince(start), outputBytes);
}

void BM_WriteLine1x(benchmark::State& state) { WriteLineBenchmark(state, WriteLine1x, 256); }
void BM_WriteLine2x(benchmark::State& state) { WriteLineBenchmark(state, WriteLine2x, 512); }
void BM_WriteLine3x(benchmark::State& state) { WriteLineBenchmark(state, WriteLine3x, 768); }
void BM_WriteLine1xAspect(benchmark::State& state) { WriteLineBenchmark(state, WriteLine1xAspect, 320); }
void BM_WriteLine2xAspect(benchmark::State& state) { WriteLineBenchmark(state, WriteLine2xAspect, 640); }
void BM_WriteLine3xAspect(benchmark::State& state) { WriteLineBenchmark(state, WriteLine3xAspect, 960); }
BENCHMARK(BM_WriteLine1x);
BENCHMARK(BM_WriteLine2x);
BENCHMARK(BM_WriteLine3x);
BENCHMARK(BM_WriteLine1xAspect);
BENCHMARK(BM_WriteLine2xAspect);
BENCHMARK(BM_WriteLine3xAspect);

// memcpy of each writer's output width for a 128-pixel line.
void BM_MemcpyLine(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> source = RandomBytes(bytes, 2);
  std::vector<uint8_t> destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyLine)->Arg(256)->Arg(512)->Arg(768)->Arg(320)->Arg(640)->Arg(960);

// The three code streams: every pixel copied from the previous picture; one
// literal run over the whole picture; and a frame as an encoder would make it
// from a moving scene: long stretches of unchanged pixels, motion copies from
// the neighbourhood in both pictures, and short literal runs.
std::vector<uint8_t> CopiesStream() { return std::vector<uint8_t>(kVpkPictureBytes / 4, 0x66); }

std::vector<uint8_t> LiteralsStream() {
  std::vector<uint8_t> codes = RandomBytes(1 + kVpkPictureBytes, 3);
  codes[0] = 0xD0;
  for (size_t i = 2; i < codes.size(); i += 2) codes[i] &= 0xFE;
  return codes;
}

std::vector<uint8_t> MixedStream() {
  std::mt19937 random(4);
  std::vector<uint8_t> codes;
  int32_t pixels = 0;
  while (pixels < kVpkPictureBytes / 2) {
    const uint32_t choice = random() % 100;
    if (choice < 55) {  // a stretch of unchanged pixels
      const int32_t run = 1 + static_cast<int32_t>(random() % 16);
      codes.insert(codes.end(), static_cast<size_t>(run), 0x66);
      pixels += 2 * run;
    } else if (choice < 88) {  // motion: any nibble but the escape and the undefined ones
      const int32_t run = 1 + static_cast<int32_t>(random() % 8);
      for (int32_t i = 0; i < run; ++i) {
        const uint8_t high = static_cast<uint8_t>(random() % 13), low = static_cast<uint8_t>(random() % 13);
        codes.push_back(static_cast<uint8_t>(high << 4 | low));
      }
      pixels += 2 * run;
    } else {  // a literal run of 1 to 6 pixels, the last one flagged
      const int32_t run = 1 + static_cast<int32_t>(random() % 6);
      codes.push_back(0xD6);
      for (int32_t i = 0; i < run; ++i) {
        codes.push_back(static_cast<uint8_t>(random()));
        codes.push_back(static_cast<uint8_t>((random() & 0xFE) | (i == run - 1 ? 1 : 0)));
      }
      pixels += run;
    }
  }
  return codes;
}

void BM_DecodeVpk(benchmark::State& state, const std::vector<uint8_t>& codes) {
  const std::vector<uint8_t> previous = RandomBytes(kVpkPictureBytes, 5);
  std::vector<uint8_t> current(kVpkPictureBytes);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    DecodeVpkFrame(current.data(), previous.data(), codes.data(), codes.size());
    benchmark::DoNotOptimize(current.data());
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, SecondsSince(start), kVpkPictureBytes);
  state.SetItemsProcessed(state.iterations());  // frames
  state.counters["stream_bytes"] = static_cast<double>(codes.size());
}
BENCHMARK_CAPTURE(BM_DecodeVpk, copies, CopiesStream());
BENCHMARK_CAPTURE(BM_DecodeVpk, literals, LiteralsStream());
BENCHMARK_CAPTURE(BM_DecodeVpk, mixed, MixedStream());

}  // namespace
}  // namespace kinema
