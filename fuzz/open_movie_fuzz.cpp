// Opening a film of each kind from arbitrary bytes.
#include <cstdlib>

#include "fuzz_support.h"
#include "dos/movie/movie_header.h"

// Writes the input to a film file, opens it through the player's OpenMovie and releases the frame
// size table. The first byte modulo 5 picks the file's extension, so each seed carries a kind byte
// ahead of its film. The header is global and outlives a run, so it is reset before each open.
std::vector<kinema::testing::Bytes> kinema::fuzz::Seeds() {
  using namespace kinema::testing;
  FilmSpec spec;
  spec.audioBytes = 16;
  for (int i = 0; i < 3; ++i) spec.frames.push_back(NumberedPicture(128, 120, i));
  FilmSpec vpk = spec;
  vpk.frames.clear();
  for (int i = 0; i < 3; ++i) vpk.frames.push_back(LiteralVpkStream(NumberedPicture(128, 120, i)));
  FilmSpec small = spec;
  small.width = 16;
  small.height = 8;
  small.frames = {NumberedPicture(16, 8, 0)};
  std::vector<Bytes> seeds;
  auto add = [&](uint8_t kind, const Bytes& film) {
    Bytes seed = {kind};
    seed.insert(seed.end(), film.begin(), film.end());
    seeds.push_back(seed);
  };
  add(0, BuildSiv(spec));
  add(1, BuildSiv(spec));
  add(2, BuildVpk(vpk));
  add(3, BuildSjv(small));
  add(4, BuildSjv(spec));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinema;
  // The kind byte must exist before data[0] is read; a one-byte input goes on and gives an empty
  // film file.
  if (size == 0) return 0;
  static fuzz::QuietHost host;
  static machine::Machine pc(machine::MachineConfig{}, host);  // console output only: one machine will do
  machine::ScopedMachine attach(pc);
  std::string path = fuzz::WriteInputFile(data + 1, size - 1, fuzz::FilmExtension(data[0]));
  movieHeader = MovieHeader{};
  OpenMovie(path.c_str());
  ReleaseFrameSizeTable();
  return 0;
}
