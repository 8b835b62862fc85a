// A film refused when the player was started from the desktop: the reason is
// shown in a small window as well, which goes by itself after a few seconds
// or at once with Return; from a terminal only standard error says it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "host/refusal_box.h"
#include "support/films.h"
#include "support/run.h"
#include "support/xvfb.h"

namespace kinema::testing {
namespace {

// The box's X id, from the window tree (SDL's box is no window that xdotool's
// search finds), or 0 when none is there.
unsigned long BoxShown(const VirtualDisplay& display) {
  std::string tree;
  if (!RunOnDisplay(display, {"xwininfo", "-root", "-tree"}, &tree)) return 0;
  const size_t at = tree.find(std::string("\"") + host::kRefusalBoxTitle + "\"");
  if (at == std::string::npos) return 0;
  const size_t line = tree.rfind('\n', at);
  return std::strtoul(tree.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 16);
}

// Waits up to `seconds` for the box to be there (`shown`) or gone.
unsigned long WaitForBox(const VirtualDisplay& display, bool shown, int seconds) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const unsigned long box = BoxShown(display);
    if ((box != 0) == shown || std::chrono::steady_clock::now() > giveUp) return box;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class RefusalBox : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<VirtualDisplay>();
    if (!display_->ok()) GTEST_SKIP() << "Xvfb cannot start here";
    if (!RunOnDisplay(*display_, {"xdotool", "version"})) GTEST_SKIP() << "no xdotool here to type at the window";
    if (!RunOnDisplay(*display_, {"xwininfo", "-version"})) GTEST_SKIP() << "no xwininfo here to find the window";
    WriteText(dir_ / "JUNK.VDT", "no film");
  }
  // The player on JUNK.VDT in a window, started as `from` says.
  pid_t Start(const std::string& from) {
    std::map<std::string, std::string> env = {{"KINEMA_VIDEO", "window"}, {"KINEMA_AUDIO", "none"},
                                              {"KINEMA_CONSOLE", "utf8"},  {"KINEMA_INI", dir_ / "none.ini"},
                                              {"ASAN_OPTIONS", "detect_leaks=0"}, {"SDL_VIDEODRIVER", "x11"}};
    if (!from.empty()) env["KINEMA_FROM"] = from;
    return SpawnOnDisplay(*display_, {KINEMA_BINARY, dir_ / "JUNK.VDT"}, env, dir_.path(), dir_ / "out", dir_ / "err");
  }
  std::unique_ptr<VirtualDisplay> display_;
  TempDir dir_;
};

TEST_F(RefusalBox, FromTheDesktopARefusalIsShownAndTheBoxClosesByItselfOrWithReturn) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  pid_t player = Start("desktop");
  const unsigned long box = WaitForBox(*display_, true, 60);
  ASSERT_NE(box, 0u) << "no box came";
  EXPECT_EQ(WaitForBox(*display_, false, host::kRefusalBoxSeconds + 10), 0u) << "the box stayed";
  EXPECT_EQ(WaitChild(player, 20000), 255) << "the exit code is the player's";
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(host::kRefusalBoxSeconds - 1));
  const Bytes out = ReadFile(dir_ / "out");  // the player's own message, on standard output as ever
  EXPECT_NE(std::string(out.begin(), out.end()).find("このファイルはVDT形式ではありません."), std::string::npos);

  // Return closes it at once.
  player = Start("desktop");
  const unsigned long again = WaitForBox(*display_, true, 60);
  ASSERT_NE(again, 0u);
  const auto shown = Clock::now();
  RunOnDisplay(*display_, {"xdotool", "windowfocus", "--sync", std::to_string(again)});
  RunOnDisplay(*display_, {"xdotool", "key", "Return"});
  EXPECT_EQ(WaitForBox(*display_, false, 20), 0u);
  EXPECT_EQ(WaitChild(player, 20000), 255);
  EXPECT_LT(Clock::now() - shown, std::chrono::seconds(host::kRefusalBoxSeconds - 2)) << "Return did not close it";

  // From a terminal: standard error alone, and the player ends at once.
  const auto terminal = Clock::now();
  EXPECT_EQ(WaitChild(Start(""), 20000), 255);
  EXPECT_LT(Clock::now() - terminal, std::chrono::seconds(host::kRefusalBoxSeconds - 2));
}

TEST(RefusalText, SaysTheFilmThePlayersMessageAndTheHint) {
  EXPECT_EQ(host::RefusalText("noext", "この形式には対応していません.", "noext: the player takes ..."),
            "KINEMA cannot play noext.\n\nThe player says: この形式には対応していません.\n\nnoext: the player takes ...");
  EXPECT_EQ(host::RefusalText("A.VDT", "", ""), "KINEMA cannot play A.VDT.");
  EXPECT_EQ(host::RefusalText("", "", ""),
            "KINEMA was given no film to play: open a VDT, V16, VPK, SVD or SVX film with it.");
}

}  // namespace
}  // namespace kinema::testing
