// The player opened from the desktop (KINEMA_FROM=desktop): a film that the
// file manager offers for its content plays under any name as what it holds,
// in the largest view that shows it (KINEMA_VIEW=best, the desktop's default).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "film/best_view.h"
#include "host/film_handover.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::testing {
namespace {

// What a run leaves: its exit code and standard error, its trace and captures.
struct Seen {
  RunResult run;
  std::string trace;
  std::vector<Bytes> captures;
};

Seen Play(const TempDir& dir, const std::vector<std::string>& args,
          std::map<std::string, std::string> env) {
  const std::string captures = dir / "captures";
  std::filesystem::remove_all(captures);
  env["KINEMA_TRACE"] = dir / "trace.txt";
  env["KINEMA_CAPTURE"] = captures;
  env["KINEMA_KEYS"] = "500ms:RETURN";
  Seen seen;
  seen.run = RunPlayer(args, env);
  const Bytes trace = ReadFile(dir / "trace.txt");
  seen.trace.assign(trace.begin(), trace.end());
  for (const std::string& file : Listing(captures)) seen.captures.push_back(ReadFile(captures + "/" + file));
  return seen;
}

TEST(DesktopRun, AFilmUnderAWrongNameOrNoNamePlaysAsWhatItHolds) {
  TempDir dir;
  const Bytes vpk = BuildVpk(NumberedFilm(4, 128, 120)), siv = BuildSiv(NumberedFilm(4, 128, 120));
  const struct {
    const char* name;
    const char* truth;
    const Bytes* bytes;
    const char* note;
  } cases[] = {
      {"noext", "RIGHT.VPK", &vpk, "read as a VPK film by its content (its name has no extension)"},
      {"film.bin", "RIGHT.VDT", &siv,
       "read as a VDT film by its content (its name ends in .bin, no film's extension; a V16 film has the same layout "
       "and plays the same)"},
      {"WRONG.VDT", "RIGHT.VPK", &vpk,
       "read as a VPK film by its content (its name ends in .VDT, but it does not start with the SiV header)"},
  };
  const std::map<std::string, std::string> desktop = {{"KINEMA_FROM", "desktop"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / c.name, *c.bytes);
    WriteFile(dir / c.truth, *c.bytes);
    const Seen wrong = Play(dir, {dir / c.name}, desktop);
    const Seen right = Play(dir, {dir / c.truth}, desktop);
    EXPECT_EQ(wrong.run.exitCode, 0) << wrong.run.out;
    EXPECT_EQ(right.run.exitCode, 0);
    // Said once, before the run's own lines (the count of its captures).
    const std::string note = "kinema: " + dir / c.name + ": " + c.note + "\n";
    EXPECT_EQ(wrong.run.err.substr(0, note.size()), note);
    EXPECT_EQ(wrong.run.err.substr(note.size()), right.run.err);
    EXPECT_FALSE(right.trace.empty());
    EXPECT_TRUE(wrong.trace == right.trace) << "the traces differ";
    EXPECT_GE(right.captures.size(), 2u);
    EXPECT_TRUE(wrong.captures == right.captures) << "the captures differ";
  }
  // From a terminal the player keeps the DOS rule: its refusal, and the hint.
  const RunResult terminal = RunPlayer({dir / "noext"});
  EXPECT_EQ(terminal.exitCode, 255);
  EXPECT_NE(terminal.err.find("kinema: hint: " + dir / "noext"), std::string::npos) << terminal.err;
  // A name the program gets (with its /I report) is the film's with its kind's extension.
  // --desktop, as the desktop entry gives it, says the same as KINEMA_FROM=desktop.
  const RunResult report = RunPlayer({"--desktop", "/I", dir / "noext"});
  EXPECT_EQ(report.exitCode, 0);
  EXPECT_NE(report.out.find("Information of " + dir / "noext.VPK\n"), std::string::npos) << report.out;
  // A folder's film known by its content plays in its turn from the desktop,
  // and is skipped from a terminal.
  std::filesystem::create_directory(dir / "folder");
  WriteFile(dir / "folder/A.VDT", siv);
  WriteFile(dir / "folder/b", vpk);
  const RunResult folder = RunPlayer({"/K", dir / "folder"}, desktop);
  EXPECT_EQ(folder.exitCode, 0) << folder.err;
  EXPECT_NE(folder.err.find("kinema: " + dir / "folder/b: read as a VPK film by its content"), std::string::npos)
      << folder.err;
  EXPECT_EQ(folder.err.find("is skipped"), std::string::npos) << folder.err;
  const RunResult folderFromTerminal = RunPlayer({"/K", dir / "folder"});
  EXPECT_EQ(folderFromTerminal.exitCode, 255);
  EXPECT_NE(folderFromTerminal.err.find("(2/2) is skipped: the player refuses it"), std::string::npos)
      << folderFromTerminal.err;
  EXPECT_EQ(host::NameWithExtension("a.b/noext", ".VPK"), "a.b/noext.VPK");
  EXPECT_EQ(host::NameWithExtension("film.bin", ".VDT"), "film.VDT");
  EXPECT_EQ(host::NameWithExtension(".hidden", ".VDT"), ".hidden.VDT");
}

TEST(DesktopRun, TheBestViewWidensWhereTheWidenedPictureFitsAtTheLargestZoom) {
  const struct {
    int width, height;
    bool widened;
    int zoom;
  } views[] = {
      {128, 120, true, 3}, {520, 48, false, 1}, {192, 128, true, 2}, {512, 32, true, 1},
      {256, 160, true, 2}, {160, 480, true, 1}, {640, 160, false, 1}, {200, 240, true, 2},
  };
  for (const auto& v : views) {
    const film::View view = film::BestView(v.width, v.height);
    EXPECT_EQ(view.widened, v.widened) << v.width << " x " << v.height;
    EXPECT_EQ(view.zoom, v.zoom) << v.width << " x " << v.height;
  }

  // Played: each film as its best options give it, and a film too wide to be
  // widened plays where /A refuses it.
  TempDir dir;
  WriteFile(dir / "SMALL.VDT", BuildSiv(NumberedFilm(3, 128, 120)));
  WriteFile(dir / "WIDE.SVD", BuildSjv(NumberedFilm(3, 520, 48)));
  const std::map<std::string, std::string> best = {{"KINEMA_VIEW", "best"}};
  const struct {
    const char* film;
    std::vector<std::string> options;
  } films[] = {{"SMALL.VDT", {"/M1", "/A", "/X9"}}, {"WIDE.SVD", {"/M1", "/A-", "/X1"}}};
  for (const auto& f : films) {
    SCOPED_TRACE(f.film);
    std::vector<std::string> given = f.options;
    given.push_back(dir / f.film);
    const Seen chosen = Play(dir, {dir / f.film}, best);
    const Seen asGiven = Play(dir, given, {});
    EXPECT_EQ(chosen.run.exitCode, 0) << chosen.run.out;
    EXPECT_TRUE(chosen.trace == asGiven.trace) << "the traces differ";
    EXPECT_TRUE(chosen.captures == asGiven.captures) << "the captures differ";
  }
  EXPECT_EQ(RunPlayer({"/M1", "/A", dir / "WIDE.SVD"}).exitCode, 255);
  // Options given on the command line come after the best view's, and win.
  const Seen zoomed = Play(dir, {"/X4", dir / "SMALL.VDT"}, best);
  const Seen zoomedAsGiven = Play(dir, {"/M1", "/A", "/X4", dir / "SMALL.VDT"}, {});
  EXPECT_TRUE(zoomed.trace == zoomedAsGiven.trace) << "the traces differ";

  // The tools say when a film cannot be widened.
  const RunResult info = RunTool({"info", dir / "WIDE.SVD"});
  EXPECT_NE(info.out.find("  aspect    cannot be widened: a picture 520 pixels wide is 650 wide widened by 1.25, "
                          "beyond the 640-pixel screen: the player refuses it with /A\n"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(RunTool({"info", dir / "SMALL.VDT"}).out.find("aspect"), std::string::npos);
  EXPECT_NE(RunTool({"info", "--json", dir / "WIDE.SVD"}).out.find("\"widens\": false"), std::string::npos);
}

}  // namespace
}  // namespace kinema::testing
