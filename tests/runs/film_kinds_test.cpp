// Films whose names do not tell their kind: the tools read them by their
// content and say which kind they took, as the thumbnailer's own command line
// does; the player keeps the DOS rule and its host hints at the right name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/films.h"
#include "support/run.h"
#include "support/sjis.h"

namespace kinema::testing {
namespace {

namespace fs = std::filesystem;

// The thumbnailer's command line as dist/kinema.thumbnailer.in spells it, for
// `film` into `out` at 128 pixels, without its program.
std::vector<std::string> ThumbnailerArgs(const std::string& film, const std::string& out) {
  std::ifstream entry(std::string(KINEMA_SOURCE_DIR) + "/dist/kinema.thumbnailer.in");
  std::string line, exec;
  while (std::getline(entry, line)) {
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  }
  std::vector<std::string> args;
  std::stringstream words(exec);
  for (std::string word; words >> word;) args.push_back(word == "%s" ? "128" : word == "%i" ? film : word == "%o" ? out : word);
  EXPECT_FALSE(args.empty()) << "no Exec line";
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// One film under two names: the tools run on both, and what they make from `name` must equal what
// they make from `truth`.
struct KindCase {
  const char* name;     // the name it lies under
  const char* truth;    // a name that tells its kind
  const char* kind;     // what info reports
  bool misnamed;        // a film's extension that its content belies
  const char* note;     // how the tools say they took it
};

TEST(FilmKinds, ToolsReadAFilmWhoseNameDoesNotTellByItsContentAndSaySo) {
  TempDir dir;
  FilmSpec spec = NumberedFilm(3, 128, 120);
  FilmSpec wide = NumberedFilm(3, 160, 120);
  const Bytes vpk = BuildVpk(spec), siv = BuildSiv(spec), sjv = BuildSjv(wide);
  const struct {
    KindCase c;
    const Bytes* bytes;
  } cases[] = {
      {{"noext", "NOEXT.VPK", "VPK", false, "read as a VPK film by its content (its name has no extension)"}, &vpk},
      {{"film.bin", "FILM.VDT", "VDT", false,
        "read as a VDT film by its content (its name ends in .bin, no film's extension; a V16 film has the same layout "
        "and plays the same)"},
       &siv},
      {{"WRONG.VDT", "WRONG.VPK", "VPK", true,
        "read as a VPK film by its content (its name ends in .VDT, but it does not start with the SiV header)"},
       &vpk},
      {{"WIDE.VPK", "WIDE.SVD", "SVD", true,
        "read as an SVD film by its content (its name ends in .VPK, but it does not start with the VPK001 header; an "
        "SVX film has the same layout and plays the same)"},
       &sjv},
  };
  for (const auto& [c, bytes] : cases) {
    SCOPED_TRACE(c.name);
    const std::string film = dir / c.name, truth = dir / c.truth;
    WriteFile(film, *bytes);
    WriteFile(truth, *bytes);

    const RunResult info = RunTool({"info", film});
    EXPECT_EQ(info.exitCode, c.misnamed ? 1 : 0) << info.err;
    EXPECT_EQ(info.out.rfind(film + ": " + c.kind + " film, ", 0), 0u) << info.out;
    EXPECT_NE(info.out.find("  kind      " + std::string(c.note) + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("as the DOS program does: this file holds"), std::string::npos) << info.out;
    if (c.misnamed) {
      EXPECT_NE(info.err.find(film + ": not a "), std::string::npos) << info.err;
      EXPECT_NE(info.err.find("the player says: このファイルは"), std::string::npos) << info.err;
    }
    EXPECT_NE(RunTool({"info", "--json", film}).out.find("\"knownBy\": \"content\""), std::string::npos);

    // The same pictures as under the name that tells.
    const RunResult exported = RunTool({"export", film, dir / "out"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err.rfind(film + ": " + c.note + "\n", 0), 0u) << exported.err;
    ASSERT_EQ(RunTool({"export", "-q", truth, dir / "want"}).exitCode, 0);
    EXPECT_EQ(Listing(dir / "out"), Listing(dir / "want"));
    for (const std::string& name : Listing(dir / "want")) {
      EXPECT_EQ(ReadFile(dir / "out/" + name), ReadFile(dir / "want/" + name)) << name;
    }
    EXPECT_EQ(RunTool({"export", "-q", film, dir / "quiet"}).err, "");

    const RunResult thumbnail = RunTool({"thumbnail", film, dir / "t.png"});
    ASSERT_EQ(thumbnail.exitCode, 0) << thumbnail.err;
    EXPECT_EQ(thumbnail.err, film + ": " + c.note + "\n");
    ASSERT_EQ(RunTool({"thumbnail", truth, dir / "want.png"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "t.png"), ReadFile(dir / "want.png"));
    // As the desktop runs it: into an output it has already made empty.
    WriteText(dir / "desktop.png", "");
    ASSERT_TRUE(RunTool({"thumbnail", "--size", "128", truth, dir / "want128.png"}).exitCode == 0);
    const RunResult desktop = RunTool(ThumbnailerArgs(film, dir / "desktop.png"));
    ASSERT_EQ(desktop.exitCode, 0) << desktop.err;
    EXPECT_EQ(ReadFile(dir / "desktop.png"), ReadFile(dir / "want128.png"));

    // Encoded into its own kind, the same film as from the name that tells.
    const std::string kindOut = fs::path(c.truth).extension().string();
    std::vector<std::string> encode = {"encode", film, "-o", dir / ("made" + kindOut)};
    if (bytes == &sjv) encode.insert(encode.end(), {"--size", "160x120"});
    const RunResult encoded = RunTool(encode);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(encoded.err.rfind(film + ": " + c.note + "\n", 0), 0u) << encoded.err;
    encode[1] = truth;
    encode[3] = dir / ("want" + kindOut);
    const RunResult wanted = RunTool(encode);
    ASSERT_EQ(wanted.exitCode, 0) << wanted.err;
    EXPECT_EQ(wanted.err.find("by its content"), std::string::npos) << wanted.err;
    EXPECT_EQ(ReadFile(dir / ("made" + kindOut)), ReadFile(dir / ("want" + kindOut)));
    encode[1] = film;
    encode.insert(encode.end(), {"-q", "-y"});
    const RunResult quiet = RunTool(encode);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");

    for (const char* made : {"out", "want", "quiet", "t.png", "want.png", "want128.png", "desktop.png", "made.VPK",
                             "want.VPK", "made.VDT", "want.VDT", "made.SVD", "want.SVD"}) {
      fs::remove_all(dir / made);
    }
  }
  // Neither name nor content.
  WriteText(dir / "notes", "no film");
  const RunResult none = RunTool({"thumbnail", dir / "notes", dir / "n.png"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "kinema-tool: " + dir / "notes" +
                          ": not a film: it starts with none of the SiV, SjV and VPK001 headers, and its name does not "
                          "end in .VDT, .V16, .VPK, .SVD or .SVX\n");
  EXPECT_FALSE(fs::exists(dir / "n.png"));
  // encode hands what is no film to FFmpeg, as any video.
  const RunResult video = RunTool({"encode", dir / "notes", "-o", dir / "N.VPK"});
  EXPECT_EQ(video.exitCode, 1);
  EXPECT_EQ(video.err.rfind("kinema-tool: " + dir / "notes" + ": cannot read: ", 0), 0u) << video.err;
  EXPECT_FALSE(fs::exists(dir / "N.VPK"));
}

TEST(FilmKinds, ThePlayerKeepsToTheExtensionAndItsHostHintsAtTheRightName) {
  TempDir dir;
  WriteFile(dir / "noext", BuildVpk(NumberedFilm(2, 128, 120)));
  WriteFile(dir / "S.VDT", BuildSjv(NumberedFilm(2, 160, 120)));
  WriteText(dir / "junk", "no film");
  WriteText(dir / "JUNK.VDT", "no film");
  const RunResult noext = RunPlayer({dir / "noext"});
  const RunResult junk = RunPlayer({dir / "junk"});
  EXPECT_EQ(noext.exitCode, 255);
  EXPECT_NE(noext.out.find(Sjis("この形式には対応していません.\n")), std::string::npos);
  EXPECT_EQ(noext.out, junk.out);  // the DOS program's own words, byte for byte
  EXPECT_EQ(noext.err, "kinema: hint: " + dir / "noext" +
                           ": the player takes a film's kind from its name's extension, as the DOS program does: this "
                           "file holds a VPK film, which it opens named .VPK\n");
  EXPECT_EQ(junk.err, "");

  const RunResult misnamed = RunPlayer({dir / "S.VDT"});
  const RunResult junkVdt = RunPlayer({dir / "JUNK.VDT"});
  EXPECT_EQ(misnamed.exitCode, 255);
  EXPECT_EQ(misnamed.out, junkVdt.out);
  EXPECT_NE(misnamed.out.find(Sjis("このファイルはVDT形式ではありません.\n")), std::string::npos);
  EXPECT_EQ(misnamed.err, "kinema: hint: " + dir / "S.VDT" +
                              ": the player takes a film's kind from its name's extension, as the DOS program does: "
                              "this file holds an SVD film, which it opens named .SVD or .SVX\n");
  EXPECT_EQ(junkVdt.err, "");
}

}  // namespace
}  // namespace kinema::testing
