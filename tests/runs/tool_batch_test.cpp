// Many films in one kinema-tool command: export, thumbnail and encode take
// several films (a folder stands for its films, in name order, as it does
// for info) with -o DIR and a format or a name pattern, go on past a film
// that fails, list the failures at the end with exit code 1, and leave every
// output whole or absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "film/png_file.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::testing {
namespace {

namespace fs = std::filesystem;

FilmSpec Numbered(int frames, uint32_t audioBytes) {
  FilmSpec spec;
  spec.audioBytes = audioBytes;
  for (int i = 0; i < frames; ++i) spec.frames.push_back(NumberedPicture(128, 120, i));
  return spec;
}

// films/: two films that play, one cut short inside its header (BAD), and a
// file that is no film by its name, which a folder does not stand for.
void WriteFolder(const TempDir& dir) {
  fs::create_directory(dir / "films");
  WriteFile(dir / "films/ONE.VDT", BuildSiv(Numbered(3, 520)));
  WriteFile(dir / "films/TWO.VPK", BuildVpk(Numbered(4, 520)));
  const Bytes whole = BuildSiv(Numbered(2, 520));
  WriteFile(dir / "films/BAD.VDT", Bytes(whole.begin(), whole.begin() + 10));
  WriteFile(dir / "films/notes.txt", {'h', 'i'});
}

TEST(ToolBatch, AFolderOfFilmsGoesOnPastTheOneThatFailsAndListsIt) {
  TempDir dir;
  WriteFolder(dir);
  const std::string bad = dir / "films/BAD.VDT";
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> written;
  } cases[] = {
      {{"export", dir / "films", "-o", dir / "videos", "--format", "mp4"}, dir / "videos", {"ONE.mp4", "TWO.mp4"}},
      {{"export", dir / "films", "-o", dir / "frames", "--format", "png", "-j", "1"}, dir / "frames", {"ONE", "TWO"}},
      {{"thumbnail", dir / "films", "-o", dir / "thumbs"}, dir / "thumbs", {"ONE.png", "TWO.png"}},
      {{"encode", dir / "films/TWO.VPK", bad, dir / "films/ONE.VDT", "-o", dir / "made", "--format", "vpk"},
       dir / "made", {"ONE.VPK", "TWO.VPK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " -o " + c.out);
    const RunResult run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The failure is told under the film's name as it comes, then listed.
    EXPECT_NE(run.err.find("kinema-tool: " + bad + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("kinema-tool: 1 film of 3 failed:\n  " + bad + "\n"), std::string::npos) << run.err;
    // Only whole outputs: none of the failed film, no temporary file.
    EXPECT_EQ(Listing(c.out), c.written);
  }
  for (const char* name : {"ONE.png", "TWO.png"}) {
    film::RgbImage image;
    EXPECT_TRUE(film::ReadPng(dir / "thumbs/" + name, image)) << name;
    EXPECT_EQ(image.width, 160) << name;
  }
  EXPECT_EQ(Listing(dir / "frames/TWO"),
            (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png", "frame-000003.png",
                                      "sound.wav"}));
  for (const char* name : {"ONE.VPK", "TWO.VPK"}) {
    EXPECT_EQ(RunTool({"info", dir / "made/" + name}).exitCode, 0) << name;
  }
}

// What each film gets is what a command for it alone writes.
TEST(ToolBatch, EachFilmGetsWhatItsOwnCommandWrites) {
  TempDir dir;
  WriteFolder(dir);
  fs::remove(dir / "films/BAD.VDT");
  fs::create_directory(dir / "sounds");
  const RunResult many = RunTool({"export", dir / "films", "-o", dir / "sounds/%f-sound.wav", "-q"});
  ASSERT_EQ(many.exitCode, 0) << many.err;
  EXPECT_EQ(many.err, "");
  EXPECT_EQ(Listing(dir / "sounds"), (std::vector<std::string>{"ONE-sound.wav", "TWO-sound.wav"}));
  const RunResult thumbs = RunTool({"thumbnail", dir / "films/ONE.VDT", dir / "films/TWO.VPK", "-o", dir / "t", "-s", "64"});
  ASSERT_EQ(thumbs.exitCode, 0) << thumbs.err;
  for (const char* name : {"ONE", "TWO"}) {
    const std::string film = dir / "films/" + std::string(name) + (name[1] == 'N' ? ".VDT" : ".VPK");
    ASSERT_EQ(RunTool({"export", "-q", film, dir / (std::string(name) + ".wav")}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "sounds/" + std::string(name) + "-sound.wav"), ReadFile(dir / (std::string(name) + ".wav")));
    ASSERT_EQ(RunTool({"thumbnail", film, dir / (std::string(name) + ".png"), "-s", "64"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "t/" + std::string(name) + ".png"), ReadFile(dir / (std::string(name) + ".png")));
  }
}

// info of a folder reports its films in name order, each as info of it by
// name does; with --json a folder's reports are an array, even of one film.
// A folder without a film is told, and the films after it still reported.
// (A directory named as a film is no folder of films: endings_test.cpp.)
TEST(ToolBatch, InfoOfAFolderReportsItsFilmsInNameOrder) {
  TempDir dir;
  WriteFolder(dir);
  fs::remove(dir / "films/BAD.VDT");
  const std::string one = dir / "films/ONE.VDT", two = dir / "films/TWO.VPK";
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--json"}}) {
    SCOPED_TRACE(options.empty() ? "text" : "json");
    std::vector<std::string> ofFolder = {"info", dir / "films"}, byName = {"info", one, two};
    ofFolder.insert(ofFolder.end(), options.begin(), options.end());
    byName.insert(byName.end(), options.begin(), options.end());
    const RunResult folder = RunTool(ofFolder), named = RunTool(byName);
    ASSERT_EQ(folder.exitCode, 0) << folder.err;
    EXPECT_EQ(folder.err, "");
    EXPECT_EQ(folder.out, named.out);
    ASSERT_NE(folder.out.find(two), std::string::npos) << folder.out;
    EXPECT_LT(folder.out.find(one), folder.out.find(two)) << folder.out;
    EXPECT_EQ(folder.out.find("notes.txt"), std::string::npos) << folder.out;
  }

  fs::create_directory(dir / "single");
  fs::copy_file(two, dir / "single/TWO.VPK");
  const RunResult single = RunTool({"info", "--json", dir / "single"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(single.out, "[\n" + RunTool({"info", "--json", dir / "single/TWO.VPK"}).out + "]\n");

  fs::create_directory(dir / "empty");
  WriteFile(dir / "empty/notes.txt", {'h', 'i'});
  const RunResult empty = RunTool({"info", dir / "empty", one});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_EQ(empty.err, "kinema-tool: " + dir / "empty" + ": holds no film (.VDT, .V16, .VPK, .SVD or .SVX)\n");
  EXPECT_EQ(empty.out, RunTool({"info", one}).out);
}

// Refused before any work, with exit code 2: outputs that two films would
// share, a folder without a kind, standard input among several inputs.
TEST(ToolBatch, ABadJobIsRefusedBeforeAnyWork) {
  TempDir dir;
  WriteFolder(dir);
  WriteFile(dir / "ONE.VPK", BuildVpk(Numbered(2, 0)));
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"export", dir / "films/ONE.VDT", dir / "ONE.VPK", "-o", dir / "out", "--format", "mkv"},
       "kinema-tool: " + dir / "films/ONE.VDT" + " and " + dir / "ONE.VPK" + " would both write " + dir / "out/ONE.mkv" +
           " (give a name pattern that tells them apart, such as -o '" + dir / "out/%d-%f.mkv" +
           "': %d is a film's folder, %n its number)\n"},
      {{"export", dir / "films", "-o", dir / "out"},
       "kinema-tool: -o " + dir / "out" + ": name the outputs' kind with --format (e.g. --format mp4), or give a name "
       "pattern such as -o 'out/%f.mp4'\n"},
      {{"encode", "-", dir / "films/ONE.VDT", "-o", dir / "out", "--format", "vpk"},
       "kinema-tool: - (standard input) is the input of one film; give the inputs of several by name\n"},
      {{"export", dir / "films/ONE.VDT", dir / "a.wav", dir / "b.wav"},
       "kinema-tool: export takes one FILM and OUT; for several films give their folder with -o DIR (and --format)\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err, c.said);
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// The advice for two outputs of one name works when followed: the films'
// folders tell them apart, and where they do not, their numbers.
TEST(ToolBatch, TheAdviceForOutputsOfOneNameWorksWhenFollowed) {
  TempDir dir;
  fs::create_directories(dir / "a/x");
  fs::create_directories(dir / "b/x");
  for (const char* film : {"a/ONE.VDT", "a/x/TWO.VDT", "b/x/TWO.VDT"}) WriteFile(dir / film, BuildSiv(Numbered(2, 520)));
  WriteFile(dir / "b/ONE.VPK", BuildVpk(Numbered(2, 520)));
  const struct {
    std::vector<std::string> films;
    std::string advice;
    std::vector<std::string> made;
  } cases[] = {
      {{dir / "a/ONE.VDT", dir / "b/ONE.VPK"}, dir / "out/%d-%f.wav", {"a-ONE.wav", "b-ONE.wav"}},
      {{dir / "a/x/TWO.VDT", dir / "b/x/TWO.VDT"}, dir / "out/%n-%f.wav", {"1-TWO.wav", "2-TWO.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.advice);
    fs::remove_all(dir / "out");
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.films.begin(), c.films.end());
    std::vector<std::string> byFolder = args;
    byFolder.insert(byFolder.end(), {"-o", dir / "out", "--format", "wav"});
    const RunResult refused = RunTool(byFolder);
    EXPECT_EQ(refused.exitCode, 2);
    const std::string advised = "such as -o '" + c.advice + "'";
    EXPECT_NE(refused.err.find(advised), std::string::npos) << refused.err;
    args.insert(args.end(), {"-o", c.advice, "-q"});
    const RunResult followed = RunTool(args);
    EXPECT_EQ(followed.exitCode, 0) << followed.err;
    EXPECT_EQ(Listing(dir / "out"), c.made);
  }
  // A pattern that still gives one name twice is refused with the same advice.
  const RunResult same = RunTool({"thumbnail", dir / "a/ONE.VDT", dir / "b/ONE.VPK", "-o", dir / "t/%f.png"});
  EXPECT_EQ(same.exitCode, 2);
  EXPECT_NE(same.err.find("such as -o '" + dir / "t/%d-%f.png" + "'"), std::string::npos) << same.err;
}

}  // namespace
}  // namespace kinema::testing
