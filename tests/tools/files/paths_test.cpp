// The tools' output paths: a path's extension, and a temporary output that
// is put in place whole (replacing what was there only then) or removed with
// whatever else a failed run still has registered.
#include "files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/temporary_files.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::tools {
namespace {

using testing::Listing;
using testing::TempDir;

TEST(OutputPaths, TheExtensionIsTheLastNamesInLowerCase) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"Clip.MP4", "mp4"},         {"out/MOVIE.VPK", "vpk"}, {"a.tar.gz", "gz"},
      {"films.d/CLIP", ""},        {"name.", ""},            {"pngs", ""},
      {"/tmp/x.part123.Mkv", "mkv"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
}

void WriteThrough(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

std::string TextOf(const std::string& path) {
  const testing::Bytes bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Until it is put in place the output's name holds nothing new (or the old
// file); then it holds the whole new file with the umask's mode, and nothing
// else is left in the folder.
TEST(OutputPaths, ATemporaryOutputIsPutInPlaceWholeAndReplacesOnlyThen) {
  TempDir dir;
  const std::string out = dir / "clip.mp4";
  Result<std::string> first = TemporaryBeside(out, "");
  ASSERT_TRUE(first) << first.error().message();
  WriteThrough(*first, "new");
  EXPECT_FALSE(Exists(out));
  ASSERT_TRUE(PutInPlace(*first, out));
  EXPECT_EQ(TextOf(out), "new");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"clip.mp4"});
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, FileMode());

  Result<std::string> second = TemporaryBeside(out, "");
  ASSERT_TRUE(second);
  WriteThrough(*second, "newer");
  EXPECT_EQ(TextOf(out), "new") << "the old file stays until the new one is whole";
  ASSERT_TRUE(PutInPlace(*second, out));
  EXPECT_EQ(TextOf(out), "newer");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"clip.mp4"});
}

// A failed ending removes the temporary files and folders a run made (a
// folder with what it holds), and nothing it did not make.
TEST(OutputPaths, WhatIsStillRegisteredGoesAtAFailedEnding) {
  TempDir dir;
  testing::WriteText(dir / "MOVIE.VPK", "the input");
  Result<std::string> file = TemporaryBeside(dir / "sound.wav", "");
  ASSERT_TRUE(file);
  WriteThrough(*file, "half a WAV");
  Result<std::string> folder = CreateTemporaryDirectory(dir / "pngs.part", dir / "pngs");
  ASSERT_TRUE(folder);
  testing::WriteText(*folder + "/frame-000001.png", "a picture");
  struct stat st {};
  ASSERT_EQ(stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, DirectoryMode());

  RemoveAllRegistered();
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"MOVIE.VPK"});
}

}  // namespace
}  // namespace kinema::tools
