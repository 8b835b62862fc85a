// Expected access traces, written out access by access in the trace's format;
// a trace's lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace kinema::testing {

// The lines of a trace, without their line ends.
inline std::vector<std::string> TraceLines(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PortScript {
 public:
  PortScript& Out(uint16_t port, uint8_t value) { return Line("out", port, value); }
  PortScript& In(uint16_t port, uint8_t value) { return Line("in", port, value); }
  // An index write followed by a data write (SRxx, CRxx, GRxx).
  PortScript& Indexed(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint8_t value) {
    return Out(indexPort, index).Out(dataPort, value);
  }
  PortScript& Idle() {
    text += "idle\n";
    return *this;
  }
  std::string text;

 private:
  PortScript& Line(const char* what, uint16_t port, uint8_t value) {
    char line[32];
    std::snprintf(line, sizeof line, "%s %04X %02X\n", what, port, value);
    text += line;
    return *this;
  }
};

}  // namespace kinema::testing
