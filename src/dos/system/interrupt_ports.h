// The ports of the 8259 interrupt controller pair and the commands the
// player's interrupt handlers send them.
#pragma once

#include <cstdint>

namespace kinema {

constexpr uint16_t kMasterCommandPort = 0x00;
constexpr uint16_t kMasterMaskPort = 0x02;
constexpr uint16_t kSlaveCommandPort = 0x08;
constexpr uint16_t kSlaveMaskPort = 0x0A;
constexpr uint8_t kEndOfInterrupt = 0x20;  // non-specific

}  // namespace kinema
