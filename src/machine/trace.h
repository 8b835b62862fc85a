// The optional record of every hardware access, one line per access:
//   out PPPP VV | in PPPP VV | cli | sti | getvec NN | setvec NN |
//   peek SSSS:OOOO VV | poke SSSS:OOOO VV | int18 AH RESULT | irq NN | idle
// Numbers are upper-case hexadecimal without prefix. RESULT of int18 is ax
// (4 digits) for function 0 and bh (2 digits: 01 key waiting, 00 none) for
// functions 1 and 3. Window memory accesses are not recorded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kinema::machine {

class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Record into a file (owned when `owned`) or into a string; nothing by default.
  void ToFile(std::FILE* file, bool owned);
  void ToString(std::string* text);
  bool enabled() const { return file_ != nullptr || text_ != nullptr; }

  void Out(uint16_t port, uint8_t value) { if (enabled()) Line("out %04X %02X\n", port, value); }
  void In(uint16_t port, uint8_t value) { if (enabled()) Line("in %04X %02X\n", port, value); }
  void Cli() { if (enabled()) Line("cli\n"); }
  void Sti() { if (enabled()) Line("sti\n"); }
  void GetVec(uint8_t vector) { if (enabled()) Line("getvec %02X\n", vector); }
  void SetVec(uint8_t vector) { if (enabled()) Line("setvec %02X\n", vector); }
  void Peek(uint16_t segment, uint16_t offset, uint8_t value) {
    if (enabled()) Line("peek %04X:%04X %02X\n", segment, offset, value);
  }
  void Poke(uint16_t segment, uint16_t offset, uint8_t value) {
    if (enabled()) Line("poke %04X:%04X %02X\n", segment, offset, value);
  }
  void Int18(uint8_t function, uint16_t ax, uint8_t bh) {
    if (!enabled()) return;
    if (function == 0) Line("int18 %02X %04X\n", function, ax);
    else Line("int18 %02X %02X\n", function, bh);
  }
  void Irq(uint8_t vector) { if (enabled()) Line("irq %02X\n", vector); }
  void Idle() { if (enabled()) Line("idle\n"); }
  void Flush();
  // The first error in writing the file (errno), 0 while every line reached
  // it; the lines after an error are dropped.
  int error() const { return error_; }

 private:
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int error_ = 0;
  std::string* text_ = nullptr;
};

}  // namespace kinema::machine
