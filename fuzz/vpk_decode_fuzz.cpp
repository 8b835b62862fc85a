// Decoding a VPK frame from arbitrary code bytes against an arbitrary picture.
#include <cstring>
#include <vector>

#include "movie/vpk_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first 64 bytes, repeated, make the previous picture; the rest is the stream.
  size_t seed = size < 64 ? size : 64;
  std::vector<uint8_t> previous(kinema::kVpkPictureBytes, 0x5A);
  for (size_t i = 0; seed > 0 && i < previous.size(); ++i) previous[i] = data[i % seed];
  std::vector<uint8_t> current(kinema::kVpkPictureBytes, 0xA5);
  std::vector<uint8_t> codes(data + seed, data + size);  // exact size: reads past it are caught
  kinema::DecodeVpkFrame(current.data(), previous.data(), codes.data(), codes.size());
  return 0;
}
