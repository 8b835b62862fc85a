/*
 * Generates test pictures and byte blocks; given the same generator state, the random ones come
 * out the same.
 */
#include "support/pictures.h"

#include "encode/vpk_encoder.h"

namespace kinema::testing {

std::vector<uint8_t> RandomBytes(size_t count, std::mt19937& random) {
  std::vector<uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  return RandomBytes(count, random);
}

std::vector<uint16_t> NothingToCopy(const std::vector<uint16_t>& previous, std::mt19937& random) {
  const tools::VpkGeometry& g = tools::PlayerVpkGeometry();
  std::vector<uint16_t> picture(previous.size());
  for (int p = 0; p < g.pixels; ++p) {
    // Starts at a random even colour and steps by 2 until no source matches; 0xFFFE wraps to 0.
    // The search ends because 13 sources can rule out at most 13 of 32768 colours.
    for (uint16_t colour = static_cast<uint16_t>(random() << 1);; colour = static_cast<uint16_t>(colour + 2)) {
      bool copied = false;
      for (int nibble = 0; nibble < 13; ++nibble) {
        const int q = p + g.offsets[nibble];
        // Offsets 0 to 5 look into the picture being built, where only pixels before p are
        // settled; the others look into `previous`.
        if (q < 0 || q >= g.pixels || (nibble < 6 && q >= p)) continue;
        copied |= ((nibble < 6 ? picture : previous)[static_cast<size_t>(q)] & 0xFFFE) == colour;
      }
      if (!copied) {
        picture[static_cast<size_t>(p)] = colour;
        break;
      }
    }
  }
  return picture;
}

film::RgbImage PlainPicture(int width, int height, uint8_t level) {
  film::RgbImage picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(static_cast<size_t>(width) * height * 3, level);
  return picture;
}

}  // namespace kinema::testing
