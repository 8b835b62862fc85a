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
