// Reading a settings file of arbitrary bytes.
#include "dos/options/options.h"
#include "dos/app/settings.h"
#include "fuzz_support.h"

std::vector<kinema::testing::Bytes> kinema::fuzz::Seeds() {
  // Setting names in Shift-JIS: 早送り=60, 拡大再生=4, BitBlt=1, a comment.
  std::string text =
      "\x91\x81\x91\x97\x82\xE8=60\r\n\x8A\x67\x91\xE5\x8D\xC4\x90\xB6 = 4\r\nbitblt=1\n; comment\n";
  return {kinema::testing::Bytes(text.begin(), text.end())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinema;
  static fuzz::QuietHost host;
  static machine::Machine pc(machine::MachineConfig{}, host);  // console output only: one machine will do
  machine::ScopedMachine attach(pc);
  std::string path = fuzz::WriteInputFile(data, size, ".INI");
  playerOptions = PlayerOptions{};
  KeyMap keys;
  ReadSettings(path.c_str(), keys);
  return 0;
}
