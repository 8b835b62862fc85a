// A host for tests that build a machine of their own: console text to
// standard output as the bytes, time as the machine moves it, no sound kept
// and no person to bring keys. A test that watches one hook overrides it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine/machine.h"

namespace kinema::testing {

class TestHost : public machine::Host {
 public:
  void ConsoleOut(const char* bytes, size_t count) override { std::fwrite(bytes, 1, count, stdout); }
  uint64_t WaitUntil(machine::Machine&, uint64_t target) override { return target; }
  void AfterIdle(machine::Machine&) override {}
  void PlaySound(const uint8_t*, size_t, uint32_t, uint8_t) override {}
  bool MayBringKeys() const override { return false; }
};

// One TestHost for the machines of tests that watch no hook.
inline TestHost& PlainHost() {
  static TestHost host;
  return host;
}

}  // namespace kinema::testing
