// Seeking in a VPK film: a move decodes forward from the nearest decoded
// picture the player keeps, one for every 128th frame of a film of 32,767
// frames. BM_VpkWorstMove times the longest such move, 128 frames read from
// the film and decoded; BM_VpkOneFrame the read and decode of the one frame
// that straight play does. The counter `frames` is their ratio; `move_ms` the
// move's time, to be held against a frame interval (16.7 ms at 60 frames a
// second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "dos/movie/movie_header.h"
#include "dos/player/playback_state.h"

namespace kinema {
namespace {

constexpr int32_t kInterval = 128;

// A film of kInterval + 1 frames, each a quarter new pixels and the rest
// copied from the picture before, the way films of a moving scene are coded.
struct SeekFilm {
  SeekFilm() {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3 * kVpkPictureBytes / 16; ++i) stream.push_back(i % 7 == 0 ? 0x5A : 0x66);
    stream.push_back(0xD0);
    for (int i = 0; i < kVpkPictureBytes / 8; ++i) {
      stream.push_back(static_cast<uint8_t>(i * 13));
      stream.push_back(static_cast<uint8_t>(i * 7) & 0xFE);
    }
    path = (std::filesystem::temp_directory_path() / "kinema-seek-bench.vpk").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    table.resize(2 * (kInterval + 1));
    offsets.resize(kInterval + 2);
    for (int32_t frame = 0; frame <= kInterval; ++frame) {
      table[2 * frame] = static_cast<uint8_t>(stream.size() >> 8);
      table[2 * frame + 1] = static_cast<uint8_t>(stream.size());
      offsets[frame] = uint64_t(frame) * stream.size();
      std::fwrite(stream.data(), 1, stream.size(), file);
    }
    std::fclose(file);
  }
  ~SeekFilm() { std::filesystem::remove(path); }

  // The playback state as PlayMovie leaves it for a VPK film, with no
  // picture decoded yet.
  void Attach() {
    movieHeader = MovieHeader{};
    movieHeader.fileKind = kVpk;
    movieHeader.frameSizeTable = table.data();
    playback = PlaybackState{};
    playback.vpk = true;
    playback.file = std::fopen(path.c_str(), "rb");
    playback.readBuffer = static_cast<uint8_t*>(std::calloc(kVpkPictureBytes + 1, 1));
    playback.decodeBuffer[0] = static_cast<uint8_t*>(std::calloc(kVpkPictureBytes, 1));
    playback.decodeBuffer[1] = static_cast<uint8_t*>(std::calloc(kVpkPictureBytes, 1));
    playback.frameOffsets = offsets.data();
    playback.playableFrames = kInterval + 1;
    playback.checkpointInterval = kInterval;
  }
  void Detach() {
    std::fclose(playback.file);
    std::free(playback.readBuffer);
    std::free(playback.decodeBuffer[0]);
    std::free(playback.decodeBuffer[1]);
    playback = PlaybackState{};
    movieHeader = MovieHeader{};
  }

  std::string path;
  std::vector<uint8_t> table;
  std::vector<uint64_t> offsets;
};

using Clock = std::chrono::steady_clock;

double TimeOneFrame(SeekFilm& film, int64_t times) {
  RebuildPicture(kInterval - 1);
  const Clock::time_point start = Clock::now();
  for (int64_t i = 0; i < times; ++i) {
    playback.heldFrame[kInterval & 1] = kNoPicture;
    RebuildPicture(kInterval);
    benchmark::ClobberMemory();
  }
  static_cast<void>(film);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_VpkWorstMove(benchmark::State& state) {
  SeekFilm film;
  film.Attach();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    playback.heldFrame[0] = playback.heldFrame[1] = kNoPicture;
    RebuildPicture(kInterval);  // frames 0 to 128 from the black picture: 129 decodes
    benchmark::ClobberMemory();
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double one = TimeOneFrame(film, state.iterations() * 16) / 16;
  state.counters["move_ms"] = 1e3 * seconds / double(state.iterations());
  state.counters["frames"] = seconds / one;
  film.Detach();
}
BENCHMARK(BM_VpkWorstMove)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kinema
