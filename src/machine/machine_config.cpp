/*
 * Applies the KINEMA_MACHINE text to a MachineConfig, over whatever values it already holds. Items
 * are taken left to right, and each is split, converted and checked before its one field is
 * written, so a repeated key ends with its last value. The first bad item ends the parse, and the
 * fields set by the items before it stay changed.
 */
#include "machine/machine_config.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace kinema::machine {
namespace {

// Whole number in decimal or 0x-hex; nothing else.
std::optional<long> ParseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // The base is chosen here instead of passing 0 to strtol, which would read a leading zero as
  // octal: "010" is 10, not 8. A bare "0x" goes through as decimal, stops at the x and is refused
  // below.
  int base = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
  long value = std::strtol(text.c_str(), &end, base);
  // An overflowing number comes back from strtol as LONG_MAX or LONG_MIN, so the range test
  // refuses it without a look at errno.
  if (end == text.c_str() || *end != '\0' || value < 0 || value > 0xFFFF) return std::nullopt;
  return value;
}

}  // namespace

Status ParseMachineSpec(const std::string& spec, MachineConfig& config) {
  std::stringstream items(spec);
  std::string item;
  while (std::getline(items, item, ',')) {
    // Doubled or trailing commas are harmless, and an empty spec leaves the config as it was.
    if (item.empty()) continue;
    auto eq = item.find('=');
    if (eq == std::string::npos) return Error::Usage("KINEMA_MACHINE: '" + item + "' is not key=value");
    std::string key = item.substr(0, eq);
    std::string value = item.substr(eq + 1);
    auto bad = [&](const char* allowed) {
      return Error::Usage("KINEMA_MACHINE: " + key + "=" + value + " is not allowed (" + allowed + ")");
    };
    // Converted for every key, but a failure matters only in the numeric branches; accel and sound
    // compare the text itself.
    auto number = ParseInteger(value);
    if (key == "accel") {
      if (value == "builtin") config.accel = AccelModel::BuiltIn;
      else if (value == "echo") config.accel = AccelModel::Echo;
      else if (value == "echo98") config.accel = AccelModel::Echo98;
      else if (value == "id") config.accel = AccelModel::Id;
      else if (value == "lowport") config.accel = AccelModel::LowPort;
      else if (value == "none") config.accel = AccelModel::None;
      else return bad("builtin, echo, echo98, id, lowport or none");
    } else if (key == "base") {
      if (!number || *number > 14 || *number % 2 != 0) return bad("0 to 14, even");
      config.boardBase = static_cast<uint8_t>(*number);
    } else if (key == "id") {
      // Once set, even to 0, this replaces the answer that IdPortValue would otherwise derive from
      // accel.
      if (!number || *number > 0xFF) return bad("a byte, 0 to 0xFF");
      config.idPort = static_cast<uint8_t>(*number);
    } else if (key == "chip") {
      if (!number || *number > 0xFF) return bad("a byte, 0 to 0xFF");
      config.chipId = static_cast<uint8_t>(*number);
    } else if (key == "vram") {
      if (!number || (*number != 1 && *number != 2 && *number != 4)) return bad("1, 2 or 4");
      config.vramMegabytes = static_cast<uint8_t>(*number);
    } else if (key == "sound") {
      if (value == "86") config.soundBoard = true;
      else if (value == "none") config.soundBoard = false;
      else return bad("86 or none");
    } else if (key == "opna") {
      if (!number || *number > 1) return bad("0 or 1");
      config.opnaBank = static_cast<uint8_t>(*number);
    } else if (key == "irq") {
      if (!number || (*number != 3 && *number != 10 && *number != 12 && *number != 13)) return bad("3, 10, 12 or 13");
      config.boardIrq = static_cast<uint8_t>(*number);
    } else if (key == "clock") {
      if (!number || (*number != 8 && *number != 10)) return bad("8 or 10");
      config.clockMhz = static_cast<uint8_t>(*number);
    } else {
      return Error::Usage("KINEMA_MACHINE: unknown key '" + key + "' (accel, base, id, chip, vram, sound, opna, irq, clock)");
    }
  }
  return {};
}

}  // namespace kinema::machine
