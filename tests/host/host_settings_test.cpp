// The host settings that cannot be had: each is a usage error that says which
// setting and value, and the program refuses to start with exit code 2 and
// that one line on standard error.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/host_settings.h"
#include "support/run.h"

namespace kinema::host {
namespace {

struct BadSetting {
  const char* name;
  const char* value;
  const char* message;
};

const BadSetting kBadSettings[] = {
    {"KINEMA_VIDEO", "tv", "KINEMA_VIDEO=tv is not allowed (window or none)"},
    {"KINEMA_AUDIO", "wav:", "KINEMA_AUDIO=wav: is not allowed (device, none or wav:PATH)"},
    {"KINEMA_CLOCK", "slow", "KINEMA_CLOCK=slow is not allowed (realtime or fast)"},
    {"KINEMA_KEYS", "1s:ESC 500ms:RETURN",
     "KINEMA_KEYS: '500ms:RETURN' comes before the key ahead of it; times must rise"},
    {"KINEMA_MACHINE", "vram=3", "KINEMA_MACHINE: vram=3 is not allowed (1, 2 or 4)"},
    {"KINEMA_MACHINE", "speed=1",
     "KINEMA_MACHINE: unknown key 'speed' (accel, base, id, chip, vram, sound, opna, irq, clock)"},
    {"KINEMA_CONSOLE", "latin1", "KINEMA_CONSOLE=latin1 is not allowed (utf8, sjis or auto)"},
    {"KINEMA_OVERLAY", "sometimes", "KINEMA_OVERLAY=sometimes is not allowed (auto, on or off)"},
    {"KINEMA_SYNC", "picture", "KINEMA_SYNC=picture is not allowed (sound or draw)"},
    {"KINEMA_FROM", "menu", "KINEMA_FROM=menu is not allowed (terminal or desktop)"},
    {"KINEMA_VIEW", "large", "KINEMA_VIEW=large is not allowed (given or best)"},
};

TEST(HostSettings, ABadValueIsAUsageErrorThatSaysWhich) {
  for (const BadSetting& bad : kBadSettings) {
    SCOPED_TRACE(bad.name);
    static const BadSetting* current;
    current = &bad;
    HostSettings settings;
    Status read = ReadHostSettings(settings, false, [](const char* name) -> const char* {
      return std::string(name) == current->name ? current->value : nullptr;
    });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind(), ErrorKind::Usage);
    EXPECT_EQ(read.error().message(), bad.message);
  }
}

TEST(HostSettings, TheProgramRefusesABadOneWithExitCode2AndItsLine) {
  testing::TempDir dir;
  for (const BadSetting& bad : {kBadSettings[2], kBadSettings[4]}) {
    testing::RunResult run = testing::RunPlayer({dir / "FILM.VDT"}, {{bad.name, bad.value}});
    EXPECT_EQ(run.exitCode, 2) << bad.name;
    EXPECT_EQ(run.err, std::string("kinema: ") + bad.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  // A trace that cannot be made is such a setting too, said as the system says it.
  const std::string trace = dir / "missing/trace.txt";
  testing::RunResult run = testing::RunPlayer({dir / "FILM.VDT"}, {{"KINEMA_TRACE", trace}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "kinema: " + trace + ": No such file or directory\n");
}

}  // namespace
}  // namespace kinema::host
