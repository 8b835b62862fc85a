// The VPK encoder: the shortest code stream that rebuilds a picture, the
// first-match parse over every reference the decoder offers.
//
// Pictures here are FilePixel values in host order (one uint16_t a pixel). A
// reference matches when it carries the target's colour: the decoder never
// looks at the flag of a pixel it copies, only at the flag of a literal in
// the stream, so the flags of the decoded picture are free and the encoder
// chooses each literal's flag to end its run where that is shortest.
#pragma once

#include <cstdint>
#include <vector>

namespace kinema::tools {

// Where each nibble 0-12 refers, in pixels from the pixel being produced, for
// a picture of `linePixels` pixels a line and `lines` lines. The player's
// pictures are 128 x 120 (256-byte lines).
struct VpkGeometry {
  int pixels = 0;
  int linePixels = 0;
  int offsets[13] = {};
};
VpkGeometry MakeVpkGeometry(int linePixels, int lines);
const VpkGeometry& PlayerVpkGeometry();  // 128 x 120

// The code stream for `target` given the previous decoded picture. `decoded`
// receives what the decoder will rebuild (the target's colours, with the
// flags that the copies and literals bring), the next frame's previous
// picture; a null `decoded` asks for the stream alone. References never reach
// outside the picture.
std::vector<uint8_t> EncodeVpkPicture(const uint16_t* target, const uint16_t* previous, const VpkGeometry& geometry,
                                      uint16_t* decoded);

}  // namespace kinema::tools
