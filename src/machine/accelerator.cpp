#include "machine/accelerator.h"

namespace kinema::machine {

Accelerator::Accelerator(Machine& machine) : machine_(machine) {}

ScreenImage Accelerator::Screen() {
  ScreenImage image;
  image.width = 640;
  image.height = 400;
  image.rgb.assign(640 * 400 * 3, 0);
  return image;
}

}  // namespace kinema::machine
