// Stand-ins until the pixel conversion, the line writers and the VPK decoder
// are written.
#include "display/line_writers.h"
#include "movie/pixels.h"
#include "movie/vpk_decoder.h"

namespace kinema {

const int16_t VpkOffsetTable[16] = {-512, -258, -256, -254, -4, -2, 0, 2, 4, 254, 256, 258, 512, -1, -1, -1};
int16_t lineStride = 256;
LineWriter zoom1Writer = WriteLine1x;
LineWriter zoom2Writer = WriteLine2x;
LineWriter zoom3Writer = WriteLine3x;

void ConvertPixels(uint8_t*, const uint8_t*, int32_t) {}
void DecodeVpkFrame(uint8_t*, const uint8_t*, const uint8_t*, size_t) {}
void WriteLine1x(uint8_t*, const uint8_t*) {}
void WriteLine2x(uint8_t*, const uint8_t*) {}
void WriteLine3x(uint8_t*, const uint8_t*) {}
void WriteLine1xAspect(uint8_t*, const uint8_t*) {}
void WriteLine2xAspect(uint8_t*, const uint8_t*) {}
void WriteLine3xAspect(uint8_t*, const uint8_t*) {}

}  // namespace kinema
