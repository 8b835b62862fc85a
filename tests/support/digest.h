// Digests that pin outputs in the golden tests: 64-bit FNV-1a, in hex.
#pragma once

#include <cstdint>
#include <string>

#include "support/films.h"

namespace kinema::testing {

constexpr uint64_t kFnv1aStart = 0xCBF29CE484222325ull;

uint64_t Fnv1a(const Bytes& bytes, uint64_t hash = kFnv1aStart);
uint64_t Fnv1a(const std::string& text, uint64_t hash = kFnv1aStart);
// A file's digest: its bytes, but a PNG's pixels (its width, height and RGB
// bytes), which stay the same whatever filter and compression wrote them.
uint64_t FileDigest(const std::string& path, uint64_t hash = kFnv1aStart);
// Sixteen lower-case hex digits.
std::string Hex(uint64_t value);

}  // namespace kinema::testing
