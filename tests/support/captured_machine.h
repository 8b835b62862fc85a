// An emulated machine attached for the life of the object, whose console
// output is kept as bytes: for calling player operations in-process.
#pragma once

#include <string>

#include "machine/machine.h"
#include "support/test_host.h"

namespace kinema::testing {

class ConsoleRecorder : public testing::TestHost {
 public:
  void ConsoleOut(const char* bytes, size_t count) override { text.append(bytes, count); }
  std::string text;
};

struct CapturedMachine {
  ConsoleRecorder host;
  machine::Machine pc{machine::MachineConfig{}, host};
  machine::ScopedMachine attach{pc};
  std::string& console() { return host.text; }
};

}  // namespace kinema::testing
