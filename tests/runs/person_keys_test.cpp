// A person's presses in a whole run: ten presses 12 ms apart reach the
// player as ten steps, each handed to the keyboard once the player has read
// the one before; presses far apart give the run they always gave.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dos/app/entry.h"
#include "dos/app/program_state.h"
#include "dos/player/playback_status.h"
#include "machine/keyboard_bios.h"
#include "machine/machine.h"
#include "support/films.h"
#include "support/run.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

// A person at the keyboard of a whole run: presses at points of emulated time,
// through the front end's way in (PressInTurn); the last volume the player
// reported.
class PersonAtTheKeys final : public testing::TestHost, public PlaybackStatusObserver {
 public:
  PersonAtTheKeys(std::vector<std::pair<uint64_t, uint8_t>> presses, bool inTurn)
      : presses_(std::move(presses)), inTurn_(inTurn) {}
  uint64_t WaitUntil(Machine&, uint64_t target) override {
    return next_ < presses_.size() && presses_[next_].first < target ? presses_[next_].first : target;
  }
  void AfterIdle(Machine& machine) override {
    while (next_ < presses_.size() && presses_[next_].first <= machine.now()) {
      const uint8_t scan = presses_[next_++].second;
      if (inTurn_) machine.keyboard().PressInTurn(scan);
      else machine.keyboard().Press(scan);  // straight into the buffer, as a script's key
    }
  }
  bool MayBringKeys() const override { return next_ < presses_.size(); }
  void PlaybackStatusChanged(const PlaybackStatus& status) override { volume = status.volume; }
  int volume = -1;

 private:
  std::vector<std::pair<uint64_t, uint8_t>> presses_;
  size_t next_ = 0;
  bool inTurn_;
};

struct PersonRun {
  int volume = -1;
  std::string trace;
};

PersonRun RunWithPerson(const std::string& film, std::vector<std::pair<uint64_t, uint8_t>> presses, bool inTurn) {
  PersonAtTheKeys host(std::move(presses), inTurn);
  PersonRun run;
  Machine pc(MachineConfig{}, host);
  pc.settingsPath = "/nonexistent/KINEMA.INI";
  pc.trace().ToString(&run.trace);
  ScopedMachine attach(pc);
  WatchPlaybackStatus(&host);
  ResetProgramState();
  const char* argv[] = {"KINEMA.EXE", "/K", film.c_str()};
  (void)RunKinema(3, argv);
  ResetProgramState();
  WatchPlaybackStatus(nullptr);
  run.volume = host.volume;
  return run;
}

TEST(KeyboardBios, TenPressesTwelveMillisecondsApartGiveTenVolumeSteps) {
  testing::TempDir dir;
  testing::FilmSpec spec;
  spec.frames.assign(60, testing::SolidPicture(128, 120, 0x1234));
  spec.audioBytes = 1101;  // ADPCM: paced by the FIFO, 15 frames a second
  const std::string film = dir.path() + "/KEYS.VDT";
  testing::WriteFile(film, testing::BuildSiv(spec));

  constexpr uint8_t kRollDown = 0x37;
  std::vector<std::pair<uint64_t, uint8_t>> presses;
  for (int i = 0; i < 10; ++i) presses.emplace_back(500'000'000 + i * 12'000'000ull, kRollDown);
  EXPECT_EQ(RunWithPerson(film, presses, true).volume, 5);
  EXPECT_GT(RunWithPerson(film, presses, false).volume, 5) << "straight into the buffer, presses are lost";

  // Presses far enough apart never wait: the run's trace is the one they give
  // put straight into the buffer.
  std::vector<std::pair<uint64_t, uint8_t>> apart;
  for (int i = 0; i < 3; ++i) apart.emplace_back(500'000'000 + i * 500'000'000ull, kRollDown);
  const PersonRun inTurn = RunWithPerson(film, apart, true);
  const PersonRun straight = RunWithPerson(film, apart, false);
  EXPECT_EQ(inTurn.volume, 12);
  EXPECT_TRUE(inTurn.trace == straight.trace) << "the traces differ";
}

}  // namespace
}  // namespace kinema::machine
