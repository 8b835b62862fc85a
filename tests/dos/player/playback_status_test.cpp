// The player's status reaches the one observer watching it, and nothing of
// the hardware: no port, no memory, no line of the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/player/playback_status.h"
#include "machine/machine.h"
#include "support/test_host.h"

namespace kinema {
namespace {

class StatusLog : public PlaybackStatusObserver {
 public:
  void PlaybackStatusChanged(const PlaybackStatus& status) override { seen.push_back(status); }
  std::vector<PlaybackStatus> seen;
};

TEST(PlaybackStatus, AReportReachesTheWatcherAndLeavesTheTraceAlone) {
  machine::Machine pc(machine::MachineConfig{}, testing::PlainHost());
  machine::ScopedMachine attach(pc);
  std::string trace;
  pc.trace().ToString(&trace);
  PlaybackStatus status;
  status.phase = PlaybackStatus::Phase::Paused;
  status.frame = 12;

  ReportPlaybackStatus(status);  // nobody watches, as on DOS
  StatusLog log;
  WatchPlaybackStatus(&log);
  ReportPlaybackStatus(status);
  WatchPlaybackStatus(nullptr);
  ReportPlaybackStatus(status);

  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0], status);
  pc.trace().Flush();
  EXPECT_EQ(trace, "");
}

}  // namespace
}  // namespace kinema
