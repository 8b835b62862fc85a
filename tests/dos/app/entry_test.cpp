// The command line of build/kinema: every option, every refusal, the order of
// the checks and the exit codes, on films written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos/app/entry.h"
#include "dos/options/options.h"
#include "dos/movie/movie_header.h"
#include "support/captured_machine.h"
#include "support/films.h"
#include "support/in_process.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema {
namespace {

using testing::Sjis;

// Each run of the program prints this once before anything else, so a command line that the host
// splits into two runs shows it twice, the second time between the two outputs.
const std::string kBanner =
    "KINEMA - Movie player for the CL-GD54xx accelerator - Version 1.00\n"
    "Rebuilt by the KINEMA developers for the PC-9821 and its emulation\n"
    "\n";

// Sjis turns the text into the Shift-JIS bytes that the program writes. The comparison is byte for
// byte, so a changed space or line end in the usage text fails the cases that expect it.
const std::string kUsage = Sjis(
    "Usage : KINEMA [</|->Option...] <DATA file>\n"
    "[Option]\n"
    "      /A    アスペクト比補正をする\n"
    "      /B    アクセラレータのBitBltをONにする(default)\n"
    "      /Fn   再生を開始するフレームを指定する(n = フレーム位置)\n"
    "      /I    ヘッダ情報のみを表示する\n"
    "      /K    ポスター画像表示(キー待ち)をしないでいきなり再生する\n"
    "      /L    拡大再生時にラインを間引きする\n"
    "      /Mn   ディスプレイモードの指定(n = 0 or 1)\n"
    "      /Pn   PCM音源の指定(n = 0 or 1)\n"
    "      /R    リピート再生する\n"
    "      /Sxn  ABリピートのA(B)ポイントを設定して\n"
    "            最初からABリピートを行う(x = A or B, n = フレーム位置)\n"
    "      /Vn   ボリュームを設定する(n = 0-15, default:15)\n"
    "      /Xn   n倍拡大再生する(n = 4 or 9)\n");

// FILM.VDT: ten frames at 15 frames a second with ADPCM sound.
const std::string kFilmReport =
    "Type    :   VDT, ADPCM\nRate    : 15fps, 15600Hz\nAll     : 10flame(00:00:00)\nComment : ABC\n";

// The frame count sets the limits used throughout: frames 0 to 9 exist and 10 is the first one out
// of range. Ten frames at 15 a second last less than a second, hence 00:00:00 in the report.
testing::FilmSpec TenFrames() {
  testing::FilmSpec spec;
  spec.comment = "ABC";
  // At 15600 Hz and 15 frames a second a frame lasts 15600 / 15 = 1040 samples, and ADPCM at two
  // samples a byte makes that 520 bytes.
  spec.audioBytes = 520;
  for (int i = 0; i < 10; ++i) spec.frames.push_back(testing::NumberedPicture(128, 120, i));
  return spec;
}

// The films the cases name, in a scratch directory that is the current one.
class Films {
 public:
  // Each variant starts as a copy of the same film and differs in one respect, so a refusal or a
  // changed report can be put down to that difference alone.
  Films() {
    testing::FilmSpec film = TenFrames();
    testing::WriteFile(dir / "FILM.VDT", testing::BuildSiv(film));
    testing::WriteFile(dir / "a_film_name_far_longer_than_nineteen_characters.vdt", testing::BuildSiv(film));
    testing::FilmSpec zipped = film;
    // Both words must be non-zero for the film to be refused as compressed; HALF.VDT below sets
    // just the second one and plays.
    zipped.compressionWord1 = 1;
    zipped.compressionWord2 = 2;
    testing::WriteFile(dir / "ZIP.VDT", testing::BuildSiv(zipped));
    testing::FilmSpec half = film;
    half.compressionWord2 = 2;
    testing::WriteFile(dir / "HALF.VDT", testing::BuildSiv(half));
    testing::FilmSpec untimed = film;
    // With no interval there is no frame rate to work out, so the report for this film leaves out
    // both the frames per second and the playing time.
    untimed.frameInterval = 0;
    testing::WriteFile(dir / "UNTIMED.VDT", testing::BuildSiv(untimed));
    // The name says VDT but the contents are built as the other format, which gets past the check
    // of the extension and is refused on the contents.
    testing::WriteFile(dir / "SJV.VDT", testing::BuildSjv(film));
    // The reverse of SJV.VDT: the contents are good and the extension alone causes the refusal.
    testing::WriteFile(dir / "MOVIE.AVI", testing::BuildSiv(film));
  }
  // Runs the program with the scratch directory as the current one, so bare film names resolve
  // there.
  testing::RunResult Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) const {
    // Points the settings at a file that does not exist, so that no KINEMA.INI on the host can
    // change a result. emplace keeps an entry that is already there, so a case may still pass its
    // own KINEMA_INI.
    env.emplace("KINEMA_INI", dir / "NO_SUCH.INI");
    return testing::RunPlayer(args, env, dir.path());
  }
  testing::TempDir dir;
};

struct EntryCase {
  std::vector<std::string> args;
  std::string out;  // after the banner
  int exitCode;
};

// The program repeats the argument as it was typed, case included: "/sb11" is reported as "/sb11".
// The same message is a mere warning for /F and /S but ends the run for /V and /X, so the exit
// code has to be checked along with it.
std::string Range(const std::string& argument) { return Sjis(argument + " は指定範囲が無効です.\n"); }
std::string Choice(const std::string& argument) { return Sjis(argument + " は指定が無効です.\n"); }
std::string Invalid(const std::string& argument) { return Sjis(argument + " は無効なオプションです.\n"); }
const std::string kNoFilm = Sjis("PCMファイルを指定して下さい.\n");

// The brackets keep an empty argument visible in a failure message: {""} reads as "kinema []".
std::string Describe(const std::vector<std::string>& args) {
  std::string text = "kinema";
  for (const std::string& arg : args) text += " [" + arg + "]";
  return text;
}

// Compares the whole output, so an extra or missing message fails the case as surely as a wrong
// one. The checks do not stop at a failure, and the trace names the command line that caused it.
void Check(const Films& films, const std::vector<EntryCase>& cases) {
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(Describe(c.args));
    testing::RunResult result = films.Run(c.args);
    EXPECT_EQ(result.out, kBanner + c.out);
    EXPECT_EQ(result.exitCode, c.exitCode);
  }
}

TEST(Entry, UsageIsPrintedWithoutArgumentsAndForTheHelpOptions) {
  Films films;
  // The same usage text comes out with 255 when nothing was asked for and with 0 when a help
  // option asked for it.
  testing::RunResult bare = testing::RunPlayer({}, {}, films.dir.path());
  EXPECT_EQ(bare.out, kBanner + kUsage);
  EXPECT_EQ(bare.exitCode, 255);
  // In the last case /h ends the run before the unknown /Q is reached, so no complaint about /Q
  // appears.
  Check(films, {
                   {{"/?"}, kUsage, 0},
                   {{"/H"}, kUsage, 0},
                   {{"-h"}, kUsage, 0},
                   {{"FILM.VDT", "/h", "/Q"}, kUsage, 0},
               });
}

TEST(Entry, OptionsThatOnlySetAFieldLetTheFilmPlay) {
  Films films;
  // The expected output is the film report alone, so none of these values may draw a message.
  // Several sit on a limit: /F9 is the last frame, /SB10 equals the frame count, and /SA-1 is
  // negative. Numbers keep their low 16 bits, so /V65536 counts as volume 0 and /x65537 as zoom 1.
  Check(films, {
                   {{"FILM.VDT"}, kFilmReport, 0},
                   {{"/A", "FILM.VDT"}, kFilmReport, 0},
                   {{"FILM.VDT", "/A-", "-B", "/B-", "/k", "/K-", "/L", "/L-", "/R", "/r-", "/Rx"}, kFilmReport, 0},
                   {{"FILM.VDT", "/F0", "/F9", "/M0", "/M1", "/Mx", "/P0", "/P1"}, kFilmReport, 0},
                   {{"FILM.VDT", "/SA0", "/SA9", "/SA-1", "/SB10", "/SB-32768", "/SX5", "/S"}, kFilmReport, 0},
                   {{"FILM.VDT", "/V0", "/V15", "/V65536", "/X1", "/X4", "/X9", "/x65537"}, kFilmReport, 0},
                   {{"a_film_name_far_longer_than_nineteen_characters.vdt"}, kFilmReport, 0},
                   {{films.dir / "FILM.VDT"}, kFilmReport, 0},  // a host path, though it starts with '/'
                   {{"HALF.VDT"}, kFilmReport, 0},  // one compression word alone is no compression
               });
}

TEST(Entry, RangeChecksOfFramesAndPointsOnlyWarn) {
  Films films;
  // Point A must lie below the frame count, while point B may equal it: with ten frames /SA10
  // warns and /SB10 does not, but /sb11 does. Both are read as signed 16-bit numbers, so /SA65535
  // is -1 and passes. By the same rule /SB0 passes with a count of 0.
  Check(films, {
                   {{"FILM.VDT", "/F10"}, Range("/F10") + kFilmReport, 0},
                   {{"FILM.VDT", "/F65546"}, Range("/F65546") + kFilmReport, 0},  // 10 in 16 bits, still out of range
                   {{"FILM.VDT", "/F-1"}, Range("/F-1") + kFilmReport, 0},        // unsigned: 65535
                   {{"FILM.VDT", "/SA10", "/sb11", "/SA65535"}, Range("/SA10") + Range("/sb11") + kFilmReport, 0},
                   // With no film the count is 0: every /F and every /SA from 0 up is out of range.
                   {{"/F0", "/SA0", "/SB0", "/SA-5"}, Range("/F0") + Range("/SA0") + kNoFilm, 255},
               });
}

TEST(Entry, BadValuesAndUnknownOptionsEndTheProgram) {
  Films films;
  // The film is good in every case, yet its report is never printed: the options are all gone
  // through before the report. Values here are unsigned, so /p-1 and /V-1 are far too large rather
  // than negative. In the last case /V99 ends the run, so /F11 draws no warning.
  Check(films, {
                   {{"FILM.VDT", "/M2"}, Choice("/M2"), 255},
                   {{"FILM.VDT", "/P2"}, Choice("/P2"), 255},
                   {{"FILM.VDT", "/p-1"}, Choice("/p-1"), 255},
                   {{"FILM.VDT", "/V16"}, Range("/V16"), 255},
                   {{"FILM.VDT", "/V-1"}, Range("/V-1"), 255},
                   {{"FILM.VDT", "/X2"}, Range("/X2"), 255},
                   {{"FILM.VDT", "/X0"}, Range("/X0"), 255},
                   {{"FILM.VDT", "/Q"}, Invalid("/Q"), 255},
                   {{"FILM.VDT", "/"}, Invalid("/"), 255},
                   {{"FILM.VDT", "-"}, Invalid("-"), 255},
                   {{"FILM.VDT", "/Z", "/M2"}, Invalid("/Z"), 255},  // the first option that ends the program wins
                   {{"FILM.VDT", "/F10", "/V99", "/F11"}, Range("/F10") + Range("/V99"), 255},
               });
}

TEST(Entry, InformationAndTestOptionsEndWithExitCodeZero) {
  Films films;
  // /I and /T take effect where they stand: what follows them is not looked at, as /M2 and /Q
  // show, while a bad value before them still ends the run with 255. /TOP acts like /T.
  Check(films, {
                   {{"FILM.VDT", "/I"}, "Information of FILM.VDT\n\n" + kFilmReport, 0},
                   {{"/i", "FILM.VDT", "/M2"}, "Information of FILM.VDT\n\n" + kFilmReport, 0},
                   {{"UNTIMED.VDT", "/I"},
                    "Information of UNTIMED.VDT\n\nType    :   VDT, ADPCM\nRate    : 15600Hz\nAll     : 10flame\n"
                    "Comment : ABC\n",
                    0},
                   {{"/I"}, "Information of \n\nType    :   All     : 0flame\nComment : \n", 0},
                   {{"/T"}, "", 0},
                   {{"/TOP", "/Q"}, "", 0},
                   {{"FILM.VDT", "/X2", "/T"}, Range("/X2"), 255},
               });
}

TEST(Entry, TheTestOptionRunsTheDisplayTestInAnyPositionAndEndsWithExitCodeZero) {
  Films films;
  // The display test up to ESC at its question, which leaves the display alone.
  const std::string shown = Sjis(
      "\x1B[>5h内蔵GAを発見しました.\nチップIDは 0x5b です.\n\nこれより表示テストモードに移行します.\n"
      "危険な場合はESCで終了して下さい.\n\x1B[>5l");
  // The first list spells out its type because the loop deduces the element type from it; a bare
  // pair of strings would give it nothing to deduce from. The two lists put the option after a
  // film and after another option, in different letter cases.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"FILM.VDT", "/test"}, {"/R", "/TeSt"}}) {
    SCOPED_TRACE(Describe(args));
    // The keys are scripted by time: RETURN after one second gets past the warning, and ESC after
    // two answers the question that follows. Without them the test would have nobody to press a
    // key.
    testing::RunResult result = films.Run(args, {{"KINEMA_KEYS", "1s:RETURN 2s:ESC"}});
    EXPECT_EQ(result.out, kBanner + shown);
    EXPECT_EQ(result.exitCode, 0);
  }
}

TEST(Entry, TheFilmIsOpenedBeforeAnyOptionIsLookedAt) {
  Films films;
  std::string missing = Sjis("ファイル NONE.VDT が見つかりません.\n");
  // The unknown /Q is there to prove the order: if options were looked at first, its message would
  // appear in place of the film's. NONE.AVI shows that a missing file is reported before its
  // extension is judged. With two names a single failed run makes the exit code 255, whichever
  // comes first.
  Check(films, {
                   {{"NONE.VDT", "/Q"}, missing, 255},
                   {{"/Q", "NONE.VDT"}, missing, 255},
                   {{"/?", "NONE.VDT"}, missing, 255},
                   // Several names: the host runs the program for each in turn, with the same options.
                   {{"NONE.VDT", "FILM.VDT", "/I"}, missing + kBanner + "Information of FILM.VDT\n\n" + kFilmReport, 255},
                   {{"FILM.VDT", "NONE.VDT", "/I"}, "Information of FILM.VDT\n\n" + kFilmReport + kBanner + missing, 255},
                   {{"/F", "100"}, Sjis("ファイル 100 が見つかりません.\n"), 255},  // "100" is a name, not /F's value
                   {{"NONE.AVI"}, Sjis("ファイル NONE.AVI が見つかりません.\n"), 255},
                   {{"MOVIE.AVI", "/Q"}, Sjis("この形式には対応していません.\n"), 255},
                   {{"SJV.VDT", "/Q"}, Sjis("このファイルはVDT形式ではありません.\n"), 255},
                   {{"ZIP.VDT", "/Q"}, Sjis("VPK以外の圧縮形式には対応していません.\n"), 255},
               });
}

// The DOS program itself takes the last of several names.
TEST(Entry, OfSeveralNamesTheProgramTakesTheLast) {
  Films films;
  // The run shares this process, so bare names resolve against the test's own current directory.
  // It is changed just for the run and put back before the checks and before the scratch directory
  // goes away.
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(films.dir.path());
  testing::InProcessRun run = testing::RunInProcess({"NONE.VDT", "FILM.VDT", "/I"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.console, kBanner + "Information of FILM.VDT\n\n" + kFilmReport);
}

TEST(Entry, WithoutAFilmTheHardwareIsStillLookedForThenTheRunIsRefused) {
  Films films;
  // None of these options is at fault, so the single message is the one about the missing film. An
  // empty argument counts as neither a film nor an option.
  Check(films, {
                   {{"/R", "/K"}, kNoFilm, 255},
                   {{"/P0"}, kNoFilm, 255},
                   {{""}, kNoFilm, 255},  // an empty name names no film
               });
}

// True while `operation` is still defined by a stand-in file: its refusal
// cannot be brought about until the real operation exists.
bool StillAStandIn(const std::string& operation) {
  // Looks through the source tree for files whose name contains "_stand_ins.cpp" and searches
  // their text.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KINEMA_SOURCE_DIR "/src")) {
    if (entry.path().filename().string().find("_stand_ins.cpp") == std::string::npos) continue;
    std::ifstream file(entry.path());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.find("uint16_t " + operation + "() {") != std::string::npos) return true;
  }
  return false;
}

TEST(Entry, AMissingAcceleratorOrSoundBoardEndsTheProgram) {
  Films films;
  if (StillAStandIn("DetectAccelerator") || StillAStandIn("DetectSoundBoard")) {
    GTEST_SKIP() << "accelerator or sound board detection is still a stand-in";
  }
  const std::string noAccel = Sjis("CLGD-54xxが存在しません\n");
  const std::string noBoard = Sjis("PCM音源が見つかりません.\n");
  const std::map<std::string, std::string> withoutAccel = {{"KINEMA_MACHINE", "accel=none"}};
  const std::map<std::string, std::string> withoutBoard = {{"KINEMA_MACHINE", "sound=none"}};
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
    int exitCode;
  };
  // Together the cases fix the order of the checks: options, accelerator, sound board, then the
  // missing film. The /F10 warning precedes the accelerator message, and /P0 without an
  // accelerator is refused for the accelerator although no film is named.
  const Case cases[] = {
      {{"FILM.VDT"}, withoutAccel, noAccel, 255},
      {{"/P0"}, withoutAccel, noAccel, 255},
      {{"FILM.VDT"}, withoutBoard, noBoard, 255},
      {{"/R"}, withoutBoard, noBoard, 255},          // the board is looked for before the film is missed
      {{"/P0"}, withoutBoard, kNoFilm, 255},         // a silent run does not look for it
      {{"FILM.VDT", "/F10"}, withoutAccel, Range("/F10") + noAccel, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.args));
    testing::RunResult result = films.Run(c.args, c.env);
    EXPECT_EQ(result.out, kBanner + c.out);
    EXPECT_EQ(result.exitCode, c.exitCode);
  }
}

// In-process runs that end with /I, after every option before it has been
// applied and before any hardware is touched: what the options wrote.
class EntryOptions : public ::testing::Test {
 protected:
  // The options, keys and header are globals that outlive a run, so each test starts by putting
  // them back to their program-start values. Tests also call this between runs to start afresh; it
  // rewrites the film but leaves a KINEMA.INI in the directory alone.
  void SetUp() override {
    playerOptions = PlayerOptions{};
    keyMap = KeyMap{};
    ReleaseFrameSizeTable();
    movieHeader = MovieHeader{};
    machine.pc.programPath = dir / "KINEMA.EXE";
    testing::WriteFile(dir / "FILM.VDT", testing::BuildSiv(TenFrames()));
  }
  void TearDown() override { ReleaseFrameSizeTable(); }

  // Returns the program's exit code. argv holds pointers into the strings of args, so args must
  // not change once they have been collected. The program name goes first, as in a real command
  // line, and no null pointer follows the last argument: the count alone marks the end.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "KINEMA.EXE");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return RunKinema(static_cast<int>(argv.size()), argv.data());
  }
  // A name that starts with '/' would be an option: films are named relative
  // to the current directory.
  std::string Film() const { return Relative("FILM.VDT"); }
  // The path is worked out from the directory that is current at the time of the call, so it must
  // be used before that changes.
  std::string Relative(const std::string& name) const {
    return std::filesystem::relative(dir / name).string();
  }

  testing::TempDir dir;
  testing::CapturedMachine machine;
};

// A named film starts with the per-film options reset; without one they stay.
TEST_F(EntryOptions, NamingAFilmResetsThePerFilmOptions) {
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "a film named" : "no film");
    // Each field gets a value that differs from what the reset writes, so a reset that leaves one
    // out shows up. The volume is the exception to the reset: it must still be 3 whether or not a
    // film is named.
    playerOptions.repeatOff = 0;
    playerOptions.abRepeat = 0;
    playerOptions.bltOff = 255;
    playerOptions.zoom = 3;
    playerOptions.lineSkipOff = 0;
    playerOptions.aspectOff = 0;
    playerOptions.volume = 3;
    ASSERT_EQ(named ? Run({Film(), "/I"}) : Run({"/I"}), 0);
    EXPECT_EQ(playerOptions.repeatOff, named ? 255 : 0);
    EXPECT_EQ(playerOptions.abRepeat, named ? -1 : 0);
    EXPECT_EQ(playerOptions.bltOff, named ? 0 : 255);
    EXPECT_EQ(playerOptions.zoom, named ? 1 : 3);
    EXPECT_EQ(playerOptions.lineSkipOff, named ? 255 : 0);
    EXPECT_EQ(playerOptions.aspectOff, named ? 255 : 0);
    EXPECT_EQ(playerOptions.volume, 3);
  }
}

TEST_F(EntryOptions, EachOptionWritesItsField) {
  // /I comes last because it ends the run: an option after it would not be applied. The zoom is
  // stored as the factor along one side, so /X9 leaves 3 and /X4 leaves 2. A negative point B is
  // stored as it is.
  ASSERT_EQ(Run({Film(), "/A", "/B-", "/B", "/F7", "/K", "/L", "/M1", "/P0", "/R", "/SA3", "/SB-2", "/V7", "/X9", "/I"}), 0);
  EXPECT_EQ(playerOptions.aspectOff, 0);
  EXPECT_EQ(playerOptions.bltOff, 255);  // a later /B does not undo /B-
  EXPECT_EQ(playerOptions.startFrame, 7);
  EXPECT_EQ(playerOptions.skipPoster, 255);
  EXPECT_EQ(playerOptions.lineSkipOff, 0);
  EXPECT_EQ(playerOptions.displayMode, 1);
  EXPECT_EQ(playerOptions.pcmEnabled, 0);
  EXPECT_EQ(playerOptions.repeatOff, 0);
  EXPECT_EQ(playerOptions.pointA, 3);
  EXPECT_EQ(playerOptions.pointB, -2);
  EXPECT_EQ(playerOptions.volume, 7);
  EXPECT_EQ(playerOptions.zoom, 3);
}

TEST_F(EntryOptions, SwitchesTakeTheirOffValueOnlyFromAMinusSign) {
  struct Case {
    const char* before;  // puts the field at the other value first
    const char* option;
    uint16_t PlayerOptions::*field;
    uint16_t want;
  };
  // An off value of 255 means the feature is off, except for skipPoster, where 255 is what /K
  // turns on. Characters other than a minus sign are ignored, so "/R+" and "-rx" act like /R.
  // Naming the film sets bltOff to 0 and /B never writes it, which is why /B after /B- still gives
  // 255. /X65540 is 4 in 16 bits and so gives 2.
  const Case cases[] = {
      {"/A-", "/A", &PlayerOptions::aspectOff, 0},     {"/A", "/A-", &PlayerOptions::aspectOff, 255},
      {"/A-", "/A+", &PlayerOptions::aspectOff, 0},    {"/K-", "/K", &PlayerOptions::skipPoster, 255},
      {"/K", "/K-", &PlayerOptions::skipPoster, 0},    {"/L-", "/L", &PlayerOptions::lineSkipOff, 0},
      {"/L", "/L-", &PlayerOptions::lineSkipOff, 255}, {"/R-", "/R", &PlayerOptions::repeatOff, 0},
      {"/R", "/R-", &PlayerOptions::repeatOff, 255},   {"/R-", "/R+", &PlayerOptions::repeatOff, 0},
      {"/R-", "-rx", &PlayerOptions::repeatOff, 0},    {"/B-", "/B", &PlayerOptions::bltOff, 255},
      {"/B", "/B-", &PlayerOptions::bltOff, 255},      {"/B", "/Bx", &PlayerOptions::bltOff, 0},
      {"/X4", "/X1", &PlayerOptions::zoom, 1},         {"/X1", "/X4", &PlayerOptions::zoom, 2},
      {"/X1", "/X65540", &PlayerOptions::zoom, 2},     {"/X1", "/x9", &PlayerOptions::zoom, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + c.option);
    // Starts each case from fresh globals, so that nothing written by the case before can satisfy
    // this one.
    SetUp();
    ASSERT_EQ(Run({Film(), c.before, c.option, "/I"}), 0);
    EXPECT_EQ(playerOptions.*c.field, c.want);
  }
}

TEST_F(EntryOptions, TheSettingsFileBesideTheProgramIsReadBeforeTheOptions) {
  // The file is looked for beside programPath, which the fixture sets to this directory, and not
  // in the current one.
  testing::WriteText(dir / "KINEMA.INI", Sjis("リピート再生=1\n拡大=58\n"));
  ASSERT_EQ(Run({Film(), "/I"}), 0);
  EXPECT_EQ(playerOptions.repeatOff, 0);
  EXPECT_EQ(keyMap.zoomIn, 58);

  // KINEMA.INI is still in place and again turns repeat on; /R- is applied after it and turns
  // repeat off.
  SetUp();
  ASSERT_EQ(Run({Film(), "/R-", "/I"}), 0);
  EXPECT_EQ(playerOptions.repeatOff, 255);  // the command line wins
}

TEST_F(EntryOptions, TheHostMayNameAnotherSettingsFile) {
  testing::WriteText(dir / "KINEMA.INI", Sjis("拡大=58\n"));
  testing::WriteText(dir / "OTHER.INI", Sjis("縮小=40\n"));
  // This path takes the place of the one beside the program. The 40 in zoomOut can come from
  // OTHER.INI alone.
  machine.pc.settingsPath = dir / "OTHER.INI";
  ASSERT_EQ(Run({Film(), "/I"}), 0);
  EXPECT_EQ(keyMap.zoomIn, 0x3A);
  EXPECT_EQ(keyMap.zoomOut, 40);
}

TEST_F(EntryOptions, WithoutAFilmNeitherHeaderNorSettingsAreRead) {
  testing::WriteText(dir / "KINEMA.INI", Sjis("拡大=58\n"));
  // /I ends the run before the missing film is noticed, so the exit code is 0 and not the 255 of a
  // run that goes on.
  EXPECT_EQ(Run({"/R", "/I"}), 0);
  EXPECT_EQ(keyMap.zoomIn, 0x3A);
  EXPECT_EQ(playerOptions.repeatOff, 0);
  EXPECT_EQ(playerOptions.zoom, 0);  // the program-start value: nothing reset it
}

TEST_F(EntryOptions, AFilmThatCannotBeOpenedLeavesTheOptionsAlone) {
  testing::WriteText(dir / "KINEMA.INI", Sjis("拡大=58\n"));
  // The failed open ends the run before /V7 is applied, so the volume keeps its program-start
  // value of 15.
  EXPECT_EQ(Run({Relative("NONE.VDT"), "/V7"}), 255);
  EXPECT_EQ(playerOptions.volume, 15);
  EXPECT_EQ(keyMap.zoomIn, 0x3A);
}

}  // namespace
}  // namespace kinema
