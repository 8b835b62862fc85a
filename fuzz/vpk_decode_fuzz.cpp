// Decoding a VPK frame from arbitrary code bytes against an arbitrary picture.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "film/vpk_decoder.h"

std::vector<kinema::testing::Bytes> kinema::fuzz::Seeds() {
  using kinema::testing::Bytes;
  Bytes copies(64, 0x11);
  copies.insert(copies.end(), 7680, 0x66);
  Bytes mixed(64, 0x42);
  const Bytes example = {0x6D, 0x12, 0x34, 0xAB, 0xCD, 0x55};
  for (int i = 0; i < 500; ++i) mixed.insert(mixed.end(), example.begin(), example.end());
  Bytes edges(64, 0x00);
  for (int n = 0; n < 256; ++n) edges.push_back(static_cast<uint8_t>(n));
  return {copies, mixed, edges};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first 64 bytes, repeated, make the previous picture; the rest is the stream.
  size_t seed = size < 64 ? size : 64;
  std::vector<uint8_t> previous(kinema::film::kVpkPictureBytes, 0x5A);
  for (size_t i = 0; seed > 0 && i < previous.size(); ++i) previous[i] = data[i % seed];
  std::vector<uint8_t> current(kinema::film::kVpkPictureBytes, 0xA5);
  std::vector<uint8_t> codes(data + seed, data + size);  // exact size: reads past it are caught
  kinema::film::DecodeVpkFrame(current.data(), previous.data(), codes.data(), codes.size());
  return 0;
}
