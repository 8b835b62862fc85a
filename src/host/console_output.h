// The player's console on standard output: its Shift-JIS text converted to
// UTF-8 where KINEMA_CONSOLE (or the terminal) asks for it, else the bytes.
#pragma once

#include <cstddef>
#include <string>

#include "host/console.h"

namespace kinema::host {

class ConsoleOutput {
 public:
  explicit ConsoleOutput(ConsoleMode mode);
  void Write(const char* bytes, size_t count);
  void Flush();

 private:
  bool utf8_;
  std::string carry_;  // a lead byte whose second byte is still to come
};

}  // namespace kinema::host
