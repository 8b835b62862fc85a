/*
 * Folds bytes into a 64-bit hash; passing a result back as `hash` continues the digest.
 */
#include "support/digest.h"

#include <cinttypes>
#include <cstdio>

namespace kinema::testing {

uint64_t Fnv1a(const Bytes& bytes, uint64_t hash) {
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}

uint64_t Fnv1a(const std::string& text, uint64_t hash) {
  // The cast stops characters from 0x80 up from sign-extending where char is signed, so text
  // hashes like equal Bytes.
  for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  return hash;
}

std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

}  // namespace kinema::testing
