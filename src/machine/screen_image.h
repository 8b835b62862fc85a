// A picture of the visible screen, as the front end shows and captures it.
#pragma once

#include <cstdint>
#include <vector>

namespace kinema::machine {

// RGB, 8 bits a channel.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  bool operator==(const ScreenImage&) const = default;
};

}  // namespace kinema::machine
