// The host's own command line (--help, --version) and the player's console:
// names as typed, UTF-8 by the locale, the report there as it is printed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "film/sjis.h"
#include "host/console.h"
#include "host/console_output.h"
#include "kinema_version.h"
#include "support/films.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema::host {
namespace {

using testing::RunPlayer;

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

TEST(HostCommandLine, HelpAndVersionAreTheHostsAndSlashQuestionStaysTheDosUsage) {
  testing::RunResult help = RunPlayer({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: kinema [OPTION]... FILM...\n", 0), 0u) << help.out;
  for (const char* part : {"/Xn", "/M", "KINEMA_CONSOLE", "KINEMA_VIDEO", "KINEMA_OVERLAY", "Alt+O", "F12",
                           "Exit status", "255", "128+N"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(IsAscii(help.out));
  EXPECT_EQ(help.err, "");

  testing::RunResult version = RunPlayer({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("kinema ") + KINEMA_VERSION + "\n");
  EXPECT_EQ(std::string(kVersion), KINEMA_VERSION);

  // Before the host settings too: a bad one does not stop --help.
  EXPECT_EQ(RunPlayer({"--help"}, {{"KINEMA_VIDEO", "bad"}}).exitCode, 0);
  // Anywhere on the command line, as with the usual tools.
  EXPECT_EQ(RunPlayer({"/X9", "--version"}).out, version.out);

  // The DOS program's own usage is Shift-JIS and lists its options.
  for (const char* dos : {"/?", "-?", "/H"}) {
    testing::RunResult usage = RunPlayer({dos});
    EXPECT_EQ(usage.exitCode, 0) << dos;
    EXPECT_FALSE(IsAscii(usage.out)) << dos;
    EXPECT_EQ(usage.out.find("Usage: kinema"), std::string::npos) << dos;
  }
  // Without arguments: the DOS usage on standard output, as /? gives it
  // (after the banner), and one line on standard error that points to --help.
  testing::RunResult bare = RunPlayer({});
  EXPECT_EQ(bare.exitCode, 255);
  EXPECT_EQ(bare.out, RunPlayer({"/?"}).out);
  EXPECT_EQ(bare.err, "kinema: the usage above is the DOS program's; kinema --help gives the player's in English\n");
  // Another double-dash word is an option the DOS program refuses.
  EXPECT_EQ(RunPlayer({"--helpme"}).exitCode, 255);
  // An answer that cannot be written is a failure.
  EXPECT_EQ(testing::Run("/bin/sh", {"-c", std::string(KINEMA_BINARY) + " --help > /dev/full"}).exitCode, 1);
}

// Without a display SDL would take a video driver that shows nothing, and a
// window there would wait at the poster for keys no one can type.
TEST(HostCommandLine, AWindowAskedForWithoutADisplayIsABadHostSetting) {
  testing::TempDir dir;
  testing::WriteFile(dir / "FILM.VDT", testing::BuildSiv(testing::FilmSpec{}));
  testing::RunResult run = testing::Run("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                                                         KINEMA_BINARY, dir / "FILM.VDT"},
                                        {{"KINEMA_VIDEO", "window"}, {"KINEMA_AUDIO", "none"}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
}

TEST(ConsoleLocale, AutoFollowsTheFirstLocaleVariableThatIsSet) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"ja_JP.UTF-8", nullptr, nullptr, true}, {nullptr, "C.utf8", nullptr, true},
      {nullptr, nullptr, "en_GB.UTF-8@euro", true}, {"C", nullptr, "C.UTF-8", false},
      {"", "ja_JP.SJIS", "C.UTF-8", false},   {nullptr, nullptr, "ja_JP.eucJP", false},
      {nullptr, nullptr, "POSIX", false},       {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "utf8", false},  // no codeset part
  };
  for (const Case& c : cases) {
    static const Case* current;
    current = &c;
    auto getenv = [](const char* name) -> const char* {
      std::string n = name;
      return n == "LC_ALL" ? current->lcAll : n == "LC_CTYPE" ? current->lcCtype : current->lang;
    };
    EXPECT_EQ(LocaleSpeaksUtf8(getenv), c.utf8) << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// The host's names pass as their bytes; the player's Shift-JIS around them is
// converted, also when a message is written in pieces.
TEST(ConsoleOutputText, HostNamesPassUnchangedAndThePlayersTextIsConverted) {
  const std::string name = "\xE3\x83\xA0\xE3\x83\xBC\xE3\x83\x93\xE3\x83\xBC.VPK";  // ムービー.VPK in UTF-8
  ConsoleOutput console(true, stdout);
  console.SetHostStrings({"/I", name, ""});
  // ファイル NAME が見つかりません.
  const std::string before = "\x83\x74\x83\x40\x83\x43\x83\x8B ", after = " \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8.";
  std::string text = before + name + after;
  EXPECT_EQ(console.Convert(text.data(), text.size()), film::SjisToUtf8(before.data(), before.size()) + name +
                                                            film::SjisToUtf8(after.data(), after.size()));
  // A lead byte at the end of one piece meets its second byte in the next.
  std::string first = console.Convert("\x83", 1);
  EXPECT_EQ(first + console.Convert("\x74", 1), "\xE3\x83\x95");  // フ
  // A name is looked for only where a character starts: here its first byte
  // would be the second byte of a double-byte character.
  console.SetHostStrings({"\x8B\xE3\x83"});
  EXPECT_EQ(console.Convert(before.data(), before.size()), film::SjisToUtf8(before.data(), before.size()));
  // The Shift-JIS console writes every byte as it is.
  ConsoleOutput bytes(false, stdout);
  bytes.SetHostStrings({name});
  EXPECT_EQ(bytes.Convert(text.data(), text.size()), text);
}

// Film names typed in UTF-8 through the whole player: the Shift-JIS output
// with the name's bytes converted around them, both for a film that is there
// (/I) and one that is missing; sjis leaves all bytes, auto follows the locale
// also into a pipe.
TEST(ConsoleNames, NonAsciiFilmNamesAreShownAsTyped) {
  testing::TempDir dir;
  testing::FilmSpec spec;
  spec.comment = "\x83\x65\x83\x58\x83\x67";  // テスト in Shift-JIS
  spec.frames.push_back(testing::SolidPicture(128, 120, 0x1234));
  const std::string there = dir / "\xE3\x83\xA0\xE3\x83\xBC\xE3\x83\x93\xE3\x83\xBC.VPK";   // ムービー.VPK
  const std::string missing = dir / "\xE5\xAD\x98\xE5\x9C\xA8\xE3\x81\x97\xE3\x81\xAA\xE3\x81\x84.VDT";  // 存在しない.VDT
  testing::WriteFile(there, testing::BuildVpk(spec));
  for (const auto& args : {std::vector<std::string>{"/I", there}, std::vector<std::string>{missing}}) {
    const std::string& name = args.back();
    SCOPED_TRACE(name);
    testing::RunResult sjis = RunPlayer(args, {{"KINEMA_CONSOLE", "sjis"}, {"LC_ALL", "ja_JP.UTF-8"}});
    size_t at = sjis.out.find(name);
    ASSERT_NE(at, std::string::npos) << sjis.out;
    std::string converted = film::SjisToUtf8(sjis.out.data(), at) + name +
                            film::SjisToUtf8(sjis.out.data() + at + name.size(), sjis.out.size() - at - name.size());
    EXPECT_NE(converted.find(args.size() == 2 ? "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88" : "\xE3\x83\x95\xE3\x82\xA1"),
              std::string::npos);  // the comment テスト, or ファ of the message, in UTF-8
    EXPECT_EQ(RunPlayer(args, {{"KINEMA_CONSOLE", "utf8"}, {"LC_ALL", "C"}}).out, converted);
    EXPECT_EQ(RunPlayer(args, {{"KINEMA_CONSOLE", "auto"}, {"LC_ALL", "ja_JP.UTF-8"}}).out, converted);
    EXPECT_EQ(RunPlayer(args, {{"KINEMA_CONSOLE", ""}, {"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}}).out,
              converted);
    EXPECT_EQ(RunPlayer(args, {{"KINEMA_CONSOLE", "auto"}, {"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}).out, sjis.out);
  }
}

// The header report is in the file while the player still shows the poster.
TEST(ConsoleNames, TheHeaderReportIsInAFileWhileThePosterIsShown) {
  testing::TempDir dir;
  testing::FilmSpec spec;
  spec.frames.push_back(testing::SolidPicture(128, 120, 0x1234));
  testing::WriteFile(dir / "POSTER.VPK", testing::BuildVpk(spec));
  const std::string out = dir / "out.txt";
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
    setenv("KINEMA_VIDEO", "none", 1);
    setenv("KINEMA_AUDIO", "none", 1);
    setenv("KINEMA_CLOCK", "realtime", 1);  // the poster waits in wall-clock time
    setenv("KINEMA_KEYS", "60s:ESC", 1);
    setenv("KINEMA_CONSOLE", "sjis", 1);
    setenv("KINEMA_INI", (dir / "none.ini").c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(KINEMA_BINARY, KINEMA_BINARY, (dir / "POSTER.VPK").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  bool seen = false;
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!seen && std::chrono::steady_clock::now() < giveUp) {
    testing::Bytes bytes = testing::ReadFile(out);
    seen = std::string(bytes.begin(), bytes.end()).find("Comment : TEST\n") != std::string::npos;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);  // still at the poster
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(seen);
}

// The last line of a run's text is the message a refusal box shows, in UTF-8.
TEST(ConsoleOutputText, TheLastLineOfARunIsKeptForItsRefusal) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  ConsoleOutput console(false, sink);
  EXPECT_EQ(console.LastLine(), "");
  const std::string banner = "KINEMA - Movie player\n\n";
  const std::string message = testing::Sjis("この形式には対応していません.\n");
  console.Write(banner.data(), banner.size());
  console.Write(message.data(), message.size());
  EXPECT_EQ(console.LastLine(), "この形式には対応していません.");
  console.SetHostStrings({});  // the next run
  EXPECT_EQ(console.LastLine(), "");
  std::fclose(sink);
}

}  // namespace
}  // namespace kinema::host
