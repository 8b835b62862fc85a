#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "film/png_file.h"
#include "support/run.h"

namespace kinema {
namespace {

using testing::TempDir;

// A PNG that cannot be written is an Output error that names the file, with
// the system's reason: at the open, and at the last write of a full disk.
TEST(WritePng, AFailureIsAnOutputErrorWithTheSystemsReason) {
  TempDir dir;
  const film::RgbImage image{2, 2, std::vector<uint8_t>(12, 0x80)};
  struct Case {
    std::string path;
    const char* reason;
  };
  for (const Case& c : {Case{dir / "missing/p.png", "No such file or directory"},
                        Case{"/dev/full", "No space left on device"}}) {
    const Status written = film::WritePng(c.path, image);
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(written.error().kind(), ErrorKind::Output);
    EXPECT_EQ(written.error().message(), c.path + ": " + c.reason);
    EXPECT_EQ(written.error().path(), c.path);
  }
}

}  // namespace
}  // namespace kinema
