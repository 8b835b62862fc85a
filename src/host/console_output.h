// The player's console on standard output: its Shift-JIS text converted to
// UTF-8 where KINEMA_CONSOLE (or the locale) asks for it, else the bytes.
//
// Names that came from the host (the command line's arguments: film names,
// paths) are bytes of the host's own encoding, and reach the terminal as they
// were typed: where one of them appears in the player's text, starting on a
// character of it, it passes unchanged while the text around it is
// converted. (The player copies such names into its own messages, so they
// are told by their bytes, not by where they were stored.) Only names with a
// byte above 0x7F are looked for; plain ASCII converts to itself.
//
// Every piece is flushed as it is written, so the header report is there to
// be read while the player shows the poster, also in a file or a pipe.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "host/console.h"

namespace kinema::host {

class ConsoleOutput {
 public:
  explicit ConsoleOutput(ConsoleMode mode, std::FILE* out = stdout);
  ConsoleOutput(bool utf8, std::FILE* out) : utf8_(utf8), out_(out) {}
  // The host's strings whose bytes pass unchanged, for the run that starts:
  // the text kept of the run before is forgotten.
  void SetHostStrings(std::vector<std::string> strings);
  // The last line of the run's text that holds more than blanks, in UTF-8,
  // without its line end (the message of a refusal): "" for none.
  std::string LastLine() const;
  // The bytes that reach the terminal for a piece of the player's text.
  std::string Convert(const char* bytes, size_t count);
  void Write(const char* bytes, size_t count);
  void Flush();
  bool utf8() const { return utf8_; }
  // The reason (an errno value) of the first write that did not arrive, or 0.
  int failure() const { return failure_; }

 private:
  bool utf8_;
  std::FILE* out_;
  std::vector<std::string> hostStrings_;
  std::string carry_;  // a lead byte whose second byte is still to come
  std::string recent_;  // the end of the run's text, as the player wrote it
  int failure_ = 0;
};

}  // namespace kinema::host
