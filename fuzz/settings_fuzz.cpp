// Reading a settings file of arbitrary bytes.
#include "app/options.h"
#include "app/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinema;
  fuzz::QuietHost host;
  machine::Machine pc(machine::MachineConfig{}, &host);
  machine::ScopedMachine attach(pc);
  std::string path = fuzz::WriteInputFile(data, size, ".INI");
  playerOptions = PlayerOptions{};
  KeyMap keys;
  ReadSettings(path.c_str(), keys);
  return 0;
}
