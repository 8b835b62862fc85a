#include "host/console_output.h"

#include <cstdio>

namespace kinema::host {

ConsoleOutput::ConsoleOutput(ConsoleMode mode) : utf8_(ConsoleWantsUtf8(mode, stdout)) {}

void ConsoleOutput::Write(const char* bytes, size_t count) {
  if (utf8_) {
    std::string text = SjisToUtf8(bytes, count, &carry_);
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    std::fwrite(bytes, 1, count, stdout);
  }
}

void ConsoleOutput::Flush() { std::fflush(stdout); }

}  // namespace kinema::host
