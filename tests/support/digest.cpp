/*
 * Folds bytes in order into a running 64-bit hash, which callers can pass back in to chain several
 * inputs into one digest.
 */
#include "support/digest.h"

#include <cinttypes>
#include <cstdio>

#include "film/png_file.h"

namespace kinema::testing {

uint64_t Fnv1a(const Bytes& bytes, uint64_t hash) {
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}

uint64_t Fnv1a(const std::string& text, uint64_t hash) {
  // Without the cast, a negative char would sign-extend and flip the hash's upper bits too.
  for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  return hash;
}

uint64_t FileDigest(const std::string& path, uint64_t hash) {
  film::RgbImage image;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 && film::ReadPng(path, image)) {
    // Hashing the size first keeps 2x8 and 4x4 images with equal bytes apart.
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    return Fnv1a(Bytes(image.rgb.begin(), image.rgb.end()), Fnv1a(size, hash));
  }
  // A .png that ReadPng rejects also lands here.
  return Fnv1a(ReadFile(path), hash);
}

std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

}  // namespace kinema::testing
