// The display's program-wide state: the accelerator found, how it is driven,
// and how a picture line is written to it.
//
// One record, `display`, holds every value that the display parts keep from
// one call to the next; the values written here are those at program start,
// so a new run in the same process begins with `display = DisplayState{}`.
#pragma once

#include <cstdint>

#include "dos/display/line_writers.h"
#include "dos/display/port_map.h"

namespace kinema {

struct DisplayState {
  PortMap portMap;                // filled by DetectAccelerator
  int16_t linesPerBand = 0;       // screen lines written per VRAM window position
  uint8_t boardControlValue = 0;  // the add-on board's control byte: + 1 switches its output on, itself off
  int16_t lineStride = 256;       // bytes in one source line (picture width x 2, before any widening)
  LineWriter zoom1Writer = WriteLine1x;
  LineWriter zoom2Writer = WriteLine2x;
  LineWriter zoom3Writer = WriteLine3x;
};

extern DisplayState display;

}  // namespace kinema
