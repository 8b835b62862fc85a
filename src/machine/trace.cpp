/*
 * Formats trace lines into a file, a string or both; the first file error is kept and stops
 * further file writes, while the string goes on growing.
 */
#include "machine/trace.h"

#include <cerrno>
#include <cstdarg>

namespace kinema::machine {

Trace::~Trace() {
  Flush();
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

void Trace::ToFile(std::FILE* file, bool owned) {
  file_ = file;
  owned_ = owned;
}

void Trace::ToString(std::string* text) { text_ = text; }

void Trace::Flush() {
  // EIO stands in when errno is 0, so a failure always leaves error_ nonzero.
  if (file_ != nullptr && error_ == 0 && std::fflush(file_) != 0) error_ = errno != 0 ? errno : EIO;
}

void Trace::Line(const char* format, ...) {
  char line[64];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  // A longer line is cut to the 63 characters that the buffer holds.
  size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  if (file_ != nullptr && error_ == 0 && std::fwrite(line, 1, length, file_) != length) error_ = errno != 0 ? errno : EIO;
  if (text_ != nullptr) text_->append(line, length);
}

}  // namespace kinema::machine
