// How a run ends and how wide it runs: the exit code each kind of failure
// gives, and the threads a command takes (the count given, else the cores
// this process may use, as its affinity says).
#include <gtest/gtest.h>
#include <sched.h>

#include "base/error.h"
#include "run/cores.h"
#include "run/messages.h"

namespace kinema::tools {
namespace {

TEST(RunEndings, TheExitCodeIsTheFailuresKind) {
  struct Case {
    Status status;
    int exitCode;
  };
  // Told(): failures said already, so nothing more is written here.
  const Case cases[] = {
      {Status(), 0},
      {Told(ErrorKind::Usage), 2},
      {Told(ErrorKind::Input), 1},
      {Told(ErrorKind::Output), 1},
      {Told(ErrorKind::Resource), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitCode(c.status), c.exitCode);
}

TEST(RunCores, ThreadsAreTheCountGivenElseTheCoresTheAffinityAllows) {
  EXPECT_EQ(ThreadsOrCores(3), 3u);
  EXPECT_GE(AvailableCores(), 1u);
  EXPECT_EQ(ThreadsOrCores(0), AvailableCores());

  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(AvailableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(AvailableCores(), 1u);
  EXPECT_EQ(ThreadsOrCores(0), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace kinema::tools
