// The films of a folder: by extension or by content, in name order; what
// bears a film's name but is no regular file is passed over and named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "film/folder_films.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::film {
namespace {

using testing::Bytes;
using testing::TempDir;

TEST(FolderFilms, FilmsByNameOrContentInNameOrderTheRestPassedOverOrLeft) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node's file system under WebAssembly makes no FIFOs";
#endif
  TempDir dir;
  testing::FilmSpec spec;
  spec.frames = {testing::SolidPicture(128, 120, 0x1234)};
  testing::WriteFile(dir / "b.vpk", testing::BuildVpk(spec));
  testing::WriteFile(dir / "A.VDT", Bytes{'x'});          // named a film: a film, whatever it holds
  testing::WriteFile(dir / "07_noext", testing::BuildSjv(spec));  // known by its content
  testing::WriteFile(dir / "NOTES.TXT", Bytes{'h', 'i'});
  testing::WriteFile(dir / "SiV", Bytes{});  // an empty file tells nothing
  ASSERT_EQ(mkfifo((dir / "P.VPK").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);  // no film's name: left in silence
  std::filesystem::create_directory(dir / "X.VDT");
  ASSERT_EQ(symlink("/dev/null", (dir / "N.SVX").c_str()), 0);
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "L.V16").c_str()), 0);

  const FolderFilms found = FilmsOfFolder(dir.path());
  EXPECT_EQ(found.error, "");
  EXPECT_EQ(found.films, (std::vector<std::string>{dir / "07_noext", dir / "A.VDT", dir / "b.vpk"}));
  ASSERT_EQ(found.passedOver.size(), 4u);
  const std::string notes[] = {
      dir / "L.V16" + " is passed over: cannot be looked at: No such file or directory",
      dir / "N.SVX" + " is passed over: a device, not a film file",
      dir / "P.VPK" + " is passed over: a FIFO, not a film file",
      dir / "X.VDT" + " is passed over: a folder, not a film file",
  };
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(PassedOverNote(found.passedOver[i]), notes[i]);

  const FolderFilms missing = FilmsOfFolder(dir / "none");
  EXPECT_EQ(missing.error, "No such file or directory");
  EXPECT_TRUE(missing.films.empty());
}

}  // namespace
}  // namespace kinema::film
