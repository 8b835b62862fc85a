// Opening a film of each kind from arbitrary bytes.
#include <cstdlib>

#include "fuzz_support.h"
#include "movie/movie_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinema;
  if (size == 0) return 0;
  fuzz::QuietHost host;
  machine::Machine pc(machine::MachineConfig{}, &host);
  machine::ScopedMachine attach(pc);
  std::string path = fuzz::WriteInputFile(data + 1, size - 1, fuzz::FilmExtension(data[0]));
  movieHeader = MovieHeader{};
  OpenMovie(path.c_str());
  std::free(movieHeader.frameSizeTable);
  movieHeader.frameSizeTable = nullptr;
  return 0;
}
