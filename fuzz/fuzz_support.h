// What the fuzz harnesses share: a quiet machine and the input as a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/machine.h"

namespace kinema::fuzz {

// Console text goes nowhere; everything else as headless.
class QuietHost : public machine::Host {
 public:
  void ConsoleOut(const char*, size_t) override {}
};

// Writes the input to a file of this process with the given extension.
inline std::string WriteInputFile(const uint8_t* data, size_t size, const char* extension) {
  std::string path = "/tmp/kinema-fuzz-" + std::to_string(getpid()) + extension;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}

// The five film kinds by the input's first byte.
inline const char* FilmExtension(uint8_t selector) {
  static const char* const kExtensions[] = {".VDT", ".V16", ".VPK", ".SVD", ".SVX"};
  return kExtensions[selector % 5];
}

}  // namespace kinema::fuzz

#include <cstdlib>
#include <vector>

#include "support/films.h"

namespace kinema::fuzz {

// The harness's starting inputs, built from the films the tests write.
std::vector<testing::Bytes> Seeds();

// With KINEMA_FUZZ_SEEDS=DIR the harness writes its seeds into DIR and ends.
inline void WriteSeedsIfAsked() {
  const char* dir = std::getenv("KINEMA_FUZZ_SEEDS");
  if (dir == nullptr) return;
  int n = 0;
  for (const testing::Bytes& seed : Seeds()) testing::WriteFile(std::string(dir) + "/seed-" + std::to_string(++n), seed);
  std::exit(0);
}

}  // namespace kinema::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinema::fuzz::WriteSeedsIfAsked();
  return 0;
}
