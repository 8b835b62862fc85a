// The keyboard BIOS's buffer and a person's presses: the program empties the
// buffer at each read, so a person's presses go in one at a time, each once
// the program has read the one before; the key script keeps its times.
#include "machine/keyboard_bios.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dos/app/entry.h"
#include "dos/app/program_state.h"
#include "dos/platform/platform.h"
#include "dos/player/playback_status.h"
#include "machine/machine.h"
#include "support/films.h"
#include "support/run.h"
#include "support/test_host.h"

namespace kinema::machine {
namespace {

// The DOS program's read: function 0, then the count of keys typed ahead set
// to 0, which drops them.
uint8_t ReadKeyAsTheProgramDoes() {
  const uint8_t scan = static_cast<uint8_t>(CallKeyboardBios(0).ax >> 8);
  WriteBiosByte(0, KeyboardBios::kCountOffset, 0);
  return scan;
}

TEST(KeyboardBios, APersonsPressesGoInOneAtATimeAndNoneIsLost) {
  Machine pc(MachineConfig{}, testing::PlainHost());
  ScopedMachine attach(pc);
  KeyboardBios& keyboard = pc.keyboard();
  for (uint8_t scan : {0x42, 0x44, 0x4A, 0x4C}) keyboard.PressInTurn(scan);  // 7 9 1 3 typed together
  EXPECT_EQ(ReadBiosByte(0, KeyboardBios::kCountOffset), 1) << "one press in the buffer, the others held";
  EXPECT_EQ(keyboard.heldPresses(), 3u);
  std::vector<uint8_t> read;
  while (CallKeyboardBios(1).bh == 1) read.push_back(ReadKeyAsTheProgramDoes());
  EXPECT_EQ(read, (std::vector<uint8_t>{0x42, 0x44, 0x4A, 0x4C}));

  // A held key's repeats are dropped while a press waits; a press is not.
  keyboard.PressInTurn(0x37);
  keyboard.PressInTurn(0x37, true);
  keyboard.PressInTurn(0x37);
  EXPECT_EQ(keyboard.heldPresses(), 1u);
  // Setting the keyboard up drops what was typed before, held presses too.
  (void)CallKeyboardBios(3);
  EXPECT_EQ(keyboard.heldPresses(), 0u);
  EXPECT_EQ(CallKeyboardBios(1).bh, 0);

  // The script's keys go in at their times, as a press does, whatever waits.
  keyboard.PressInTurn(0x1C);
  keyboard.PressInTurn(0x34);
  keyboard.ScheduleKey(pc.now() + 1'000'000, 0x00);
  Idle();
  EXPECT_EQ(ReadBiosByte(0, KeyboardBios::kCountOffset), 2) << "RETURN, then the script's ESC";
}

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
