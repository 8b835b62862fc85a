// What the emulated PC-9821 is made of, as KINEMA_MACHINE and KINEMA_CLOCK say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace kinema::machine {

enum class AccelModel : uint8_t { BuiltIn, Echo, Echo98, Id, LowPort, None };
enum class ClockMode : uint8_t { Fast, Realtime };

struct MachineConfig {
  AccelModel accel = AccelModel::BuiltIn;
  uint8_t boardBase = 0;          // b: 0 to 14, even (add-on boards)
  std::optional<uint8_t> idPort;  // what 0xFAB answers; default by accel
  uint8_t chipId = 0xA0;          // CR27
  uint8_t vramMegabytes = 2;      // 1, 2 or 4
  bool soundBoard = true;         // the 86 board is present
  uint8_t opnaBank = 0;           // 0: 0xA460 reads 0x4x, 1: 0x5x
  uint8_t boardIrq = 12;          // 3, 10, 12 or 13
  uint8_t clockMhz = 10;          // 8 sets bit 7 of 0000:0501
  ClockMode clock = ClockMode::Fast;

  // The byte that port 0xFAB answers.
  uint8_t IdPortValue() const { return idPort ? *idPort : (accel == AccelModel::BuiltIn ? 0x5B : 0xFF); }
};

// Parses the comma-separated key=value list of KINEMA_MACHINE over `config`.
// A bad key or value is a usage error that says which (the first one).
Status ParseMachineSpec(const std::string& spec, MachineConfig& config);

}  // namespace kinema::machine
