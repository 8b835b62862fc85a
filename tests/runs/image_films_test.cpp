// Films inside disk and CD images through build/kinema and kinema-tool: a
// path that goes on inside the image plays and converts exactly as the loose
// film does (the console, the screen captures, the sound, the trace; the
// tools' reports and outputs), an image named alone is a folder of its films,
// and a broken image ends with one message naming it (255 for the player, 1
// for the tools).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/disk_images.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::testing {
namespace {

// Gives empty bytes for a file that cannot be opened, so two missing outputs compare equal; the
// tests therefore check exit codes or a non-empty capture list as well as the bytes.
Bytes ReadAllOf(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Bytes bytes;
  if (file == nullptr) return bytes;
  // An int, not a byte: EOF has to stay distinct from a data byte of 0xFF, or reading would stop
  // at the first one.
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// A VPK film and a VDT film with ADPCM sound.
Bytes SoundVpk() {
  // One sound block goes in beside every picture, and its size must equal audioBytes. The numbers
  // run 40 to 45 for pictures and 7 to 12 for sound seeds, apart from those of SoundVdt, so the
  // two films differ in content.
  FilmSpec spec;
  spec.audioFormat = 4;
  spec.audioBytes = 520;
  for (int n = 0; n < 6; ++n) {
    spec.frames.push_back(LiteralVpkStream(NumberedPicture(128, 120, n + 40)));
    spec.audio.push_back(RandomBytes(520, static_cast<uint32_t>(n + 7)));
  }
  return BuildVpk(spec);
}
Bytes SoundVdt() {
  FilmSpec spec;
  spec.audioBytes = 520;
  for (int n = 0; n < 3; ++n) {
    spec.frames.push_back(NumberedPicture(128, 120, n + 60));
    spec.audio.push_back(RandomBytes(520, static_cast<uint32_t>(n + 70)));
  }
  return BuildSiv(spec);
}

// What one player run left behind, read back into memory so that runs can be compared byte for
// byte; the captures stand in the order Listing gives their names.
struct PlayedRun {
  RunResult result;
  std::vector<Bytes> captures;
  Bytes wav, trace;
};

// Holds the same two films three ways: in a hard disk image, in a CD image and loose in a folder.
// The loose copies are the reference that the others are measured against, so all three must be
// built from the same calls.
class ImageFilms : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<FileInImage> files = {{"MOVIE/OPENING.VPK", SoundVpk()}, {"A.VDT", SoundVdt()}};
    const Bytes fat = MakeFat(dir.path(), "-a -F 16 -s 1", 8192, files);
    // The disk and the HDI wrapper are given the same four geometry numbers; change them together,
    // and keep their product (512 x 8 x 17 x 130 = 9,052,160 bytes) large enough for the FAT
    // volume.
    WriteFile(dir / "GAME.HDI", HdiImage(Pc98Disk(fat, 512, 8, 17, 130, 1), 512, 8, 17, 130));
    WriteFile(dir / "DEMO.ISO", MakeIso(dir.path(), "-J -R", files));
    std::filesystem::create_directories(dir / "loose");
    WriteFile(dir / "loose/OPENING.VPK", SoundVpk());
    WriteFile(dir / "loose/A.VDT", SoundVdt());
  }

  // Plays one film with the poster skipped and gathers its outputs. The files are read only after
  // RunPlayer has returned, when the player has finished writing them.
  PlayedRun Play(const std::string& film, const std::string& cwd = "") {
    // A fresh number for each run keeps its captures, WAV and trace apart from those of earlier
    // runs in the same scratch directory.
    const std::string tag = std::to_string(++runs);
    const std::string captures = dir / ("captures-" + tag);
    std::map<std::string, std::string> env = {{"KINEMA_CAPTURE", captures},
                                              {"KINEMA_CLOCK", "fast"},
                                              {"KINEMA_AUDIO", "wav:" + (dir / ("sound-" + tag + ".wav"))},
                                              {"KINEMA_TRACE", dir / ("trace-" + tag)}};
    PlayedRun run;
    run.result = RunPlayer({"/K", film}, env, cwd);
    for (const std::string& name : Listing(captures)) run.captures.push_back(ReadAllOf(captures + "/" + name));
    run.wav = ReadAllOf(dir / ("sound-" + tag + ".wav"));
    run.trace = ReadAllOf(dir / ("trace-" + tag));
    return run;
  }

  TempDir dir;
  int runs = 0;
};

TEST_F(ImageFilms, AFilmInsideAnImagePlaysAsTheLooseFilmUnderItsDosName) {
  // Run from its own folder under its bare name, so that its console text holds no directory. The
  // runs inside images are given full paths and must still print the same text.
  const PlayedRun loose = Play("OPENING.VPK", dir / "loose");
  ASSERT_EQ(loose.result.exitCode, 0) << loose.result.err;
  // Without this, a player that captured nothing in either run would pass the comparison below.
  ASSERT_FALSE(loose.captures.empty());
  // The second path is in lower case although the film was stored as MOVIE/OPENING.VPK, so this
  // also checks that lookup in the image ignores case.
  for (const std::string& path : {dir / "GAME.HDI/MOVIE/OPENING.VPK", dir / "DEMO.ISO/movie/opening.vpk"}) {
    SCOPED_TRACE(path);
    const PlayedRun inside = Play(path);
    EXPECT_EQ(inside.result.exitCode, 0) << inside.result.err;
    EXPECT_EQ(inside.result.out, loose.result.out);
    EXPECT_EQ(inside.captures, loose.captures);
    EXPECT_EQ(inside.wav, loose.wav);
    EXPECT_EQ(inside.trace, loose.trace);
  }
  const RunResult info = RunPlayer({"/I", dir / "GAME.HDI/MOVIE/OPENING.VPK"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("Information of OPENING.VPK\n"), std::string::npos) << info.out;
}

// A Shift-JIS 8.3 name without a long name: the player is given it as its
// DOS name, and says it in its own text (converted for a UTF-8 terminal as
// the rest of it); the tools show it in UTF-8.
TEST_F(ImageFilms, AShiftJisNameInsideIsThePlayersOwnText) {
  Bytes floppy = MakeFat(dir.path(), "-F 12", 1440, {{"X.VPK", SoundVpk()}});
  // A FAT directory entry holds the name as eleven bytes: eight for the base, padded with spaces,
  // then three for the extension, with no dot. Searching for that form finds the entry to rename
  // in place.
  const size_t x = Find(floppy, "X       VPK");
  ASSERT_NE(x, std::string::npos);
  // Three characters of two bytes each and two spaces make exactly eight bytes, so the copy
  // replaces the base name and leaves the VPK after it untouched.
  const std::string nec = "\x87\x40\x87\x8A\x83\x80  ";  // ①㈱ム
  std::copy(nec.begin(), nec.end(), floppy.begin() + static_cast<long>(x));
  WriteFile(dir / "SJIS.IMG", floppy);
  // Asked for with .vpk but reported with .VPK: the name shown is the one stored in the image, not
  // the one typed.
  const RunResult info = RunPlayer({"/I", dir / "SJIS.IMG/①㈱ム.vpk"}, {{"KINEMA_CONSOLE", "utf8"}});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("Information of ①㈱ム.VPK\n"), std::string::npos) << info.out;
  // The same film named by its raw Shift-JIS bytes; with no console setting passed, those bytes
  // are expected back unconverted.
  const RunResult sjis = RunPlayer({"/I", dir / "SJIS.IMG/\x87\x40\x87\x8A\x83\x80.VPK"});
  EXPECT_NE(sjis.out.find("Information of \x87\x40\x87\x8A\x83\x80.VPK\n"), std::string::npos) << sjis.out;
#ifdef KINEMA_TOOL_BINARY
  const RunResult listed = RunTool({"info", dir / "SJIS.IMG"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // rfind from position 0 can match only at the start, so this tests that the report begins with
  // the path.
  EXPECT_EQ(listed.out.rfind(dir / "SJIS.IMG/①㈱ム.VPK: VPK film, ", 0), 0u) << listed.out;
#endif
}

TEST_F(ImageFilms, AnImageNamedAloneIsAFolderOfItsFilms) {
  const PlayedRun all = Play(dir / "GAME.HDI");
  EXPECT_EQ(all.result.exitCode, 0) << all.result.err;
  // The expected order is A.VDT from the root, then OPENING.VPK from the MOVIE folder; the
  // captures of the single run must be those of the two loose runs joined in that order.
  const PlayedRun first = Play("A.VDT", dir / "loose"), second = Play("OPENING.VPK", dir / "loose");
  std::vector<Bytes> both = first.captures;
  both.insert(both.end(), second.captures.begin(), second.captures.end());
  EXPECT_EQ(all.captures, both);

#ifdef KINEMA_TOOL_BINARY
  const RunResult info = RunTool({"info", dir / "DEMO.ISO"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_LT(info.out.find(dir / "DEMO.ISO/A.VDT"), info.out.find(dir / "DEMO.ISO/MOVIE/OPENING.VPK")) << info.out;
  const RunResult exported = RunTool({"export", "-q", dir / "GAME.HDI", "-o", dir / "out", "--format", "wav"});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  // The outputs land side by side in one folder: MOVIE/OPENING.VPK becomes OPENING.wav, without
  // its directory.
  EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"A.wav", "OPENING.wav"}));
#endif
}

#ifdef KINEMA_TOOL_BINARY
TEST_F(ImageFilms, TheToolsReadAFilmInsideAsTheLooseFilm) {
  const std::string loose = dir / "loose/OPENING.VPK";
  for (const std::string& path : {dir / "GAME.HDI/MOVIE/OPENING.VPK", dir / "DEMO.ISO/MOVIE/OPENING.VPK"}) {
    SCOPED_TRACE(path);
    RunResult mine = RunTool({"info", path}), theirs = RunTool({"info", loose});
    ASSERT_EQ(mine.exitCode, 0) << mine.err;
    // The report names the film by its path, and is otherwise the same.
    for (size_t at; (at = theirs.out.find(loose)) != std::string::npos;) theirs.out.replace(at, loose.size(), path);
    EXPECT_EQ(mine.out, theirs.out);
    const std::string tag = std::to_string(++runs);
    ASSERT_EQ(RunTool({"export", "-q", path, dir / ("in-" + tag + ".wav")}).exitCode, 0);
    ASSERT_EQ(RunTool({"export", "-q", loose, dir / ("loose-" + tag + ".wav")}).exitCode, 0);
    EXPECT_EQ(ReadAllOf(dir / ("in-" + tag + ".wav")), ReadAllOf(dir / ("loose-" + tag + ".wav")));
    // A folder of PNGs and the WAV.
    ASSERT_EQ(RunTool({"export", "-q", path, dir / ("in-" + tag)}).exitCode, 0);
    ASSERT_EQ(RunTool({"export", "-q", loose, dir / ("loose-" + tag)}).exitCode, 0);
    const std::vector<std::string> frames = Listing(dir / ("loose-" + tag));
    // The film has six pictures, so a full export gives at least six files; this keeps two nearly
    // empty folders from passing as equal.
    EXPECT_GT(frames.size(), 5u);
    EXPECT_EQ(Listing(dir / ("in-" + tag)), frames);
    for (const std::string& name : frames) {
      EXPECT_EQ(ReadAllOf(dir / ("in-" + tag + "/" + name)), ReadAllOf(dir / ("loose-" + tag + "/" + name))) << name;
    }
    ASSERT_EQ(RunTool({"thumbnail", path, dir / ("in-" + tag + ".png")}).exitCode, 0);
    ASSERT_EQ(RunTool({"thumbnail", loose, dir / ("loose-" + tag + ".png")}).exitCode, 0);
    EXPECT_EQ(ReadAllOf(dir / ("in-" + tag + ".png")), ReadAllOf(dir / ("loose-" + tag + ".png")));
  }
}
#endif

#ifdef KINEMA_TOOL_BINARY
// The completion goes on inside an image: the films there, as kinema-tool lists them.
TEST_F(ImageFilms, TheCompletionOffersTheFilmsInsideAnImage) {
  const std::string bash = FindProgram("bash");
  ASSERT_FALSE(bash.empty());
  // The tool's folder goes first on PATH so that the completion scripts, which list films through
  // kinema-tool, run the one just built.
  const std::string tools = std::filesystem::path(KINEMA_TOOL_BINARY).parent_path().string();
  const std::string path = "PATH=" + tools + ":$PATH";
  for (const auto& [script, function, word] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {std::string(KINEMA_BUILD_DIR) + "/dist/bash-completion/kinema", "_kinema", "kinema"},
           {std::string(KINEMA_BUILD_DIR) + "/bash-completion/kinema-tool", "_kinema_tool", "kinema-tool info"}}) {
    SCOPED_TRACE(script);
    // Sets up by hand what bash provides when Tab is pressed. The words are split unquoted, so
    // "kinema-tool info" and the path make three and COMP_CWORD is 2, the last word. The
    // unfinished "mo" is in lower case and must still complete to the whole path of the film.
    const std::string command = path + "; source " + script + "; COMP_WORDS=(" + word + " " + (dir / "GAME.HDI/mo") +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " + function +
                                " 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const RunResult completed = testing::Run(bash, {"-c", command});
    EXPECT_EQ(completed.out, (dir / "GAME.HDI/MOVIE/OPENING.VPK") + "\n") << completed.err;
  }
}
#endif

TEST_F(ImageFilms, ABrokenImageEndsWithOneMessageNamingIt) {
  Bytes cut = ReadAllOf(dir / "GAME.HDI");
  // Half the file keeps the front of the image but loses data that its geometry promises.
  cut.resize(cut.size() / 2);
  WriteFile(dir / "CUT.HDI", cut);
  // The message names the image itself even when the path given goes on to a film inside it.
  const std::string message = (dir / "CUT.HDI") + ": the image is cut short";
  for (const std::string& path : {dir / "CUT.HDI", dir / "CUT.HDI/MOVIE/OPENING.VPK"}) {
    SCOPED_TRACE(path);
    const RunResult played = RunPlayer({"/K", path});
    EXPECT_EQ(played.exitCode, 255);
    EXPECT_EQ(played.err.rfind("kinema: " + message, 0), 0u) << played.err;
    // The first newline is also the last character, so the message is a single line; the check
    // above has already ruled out empty output.
    EXPECT_EQ(played.err.find('\n'), played.err.size() - 1) << played.err;
#ifdef KINEMA_TOOL_BINARY
    for (const char* command : {"info", "thumbnail"}) {
      std::vector<std::string> args = {command, path};
      if (std::string(command) == "thumbnail") args.push_back(dir / "t.png");
      const RunResult tool = RunTool(args);
      EXPECT_EQ(tool.exitCode, 1) << command;
      EXPECT_NE(tool.err.find(message), std::string::npos) << command << ": " << tool.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "t.png"));
    }
#endif
  }
  // Here the image is sound and only the film is absent, so the message splits the path into the
  // image and the part looked for inside it.
  const RunResult missing = RunPlayer({"/K", dir / "GAME.HDI/MOVIE/NONE.VPK"});
  EXPECT_EQ(missing.exitCode, 255);
  EXPECT_EQ(missing.err, "kinema: " + (dir / "GAME.HDI") + ": MOVIE/NONE.VPK is not in it\n");
}

}  // namespace
}  // namespace kinema::testing
