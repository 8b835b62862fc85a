// The table of kinds: each row agrees with its layout, twins go in pairs of
// one layout, and every name, extension and MIME type is a kind's own.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "film/kinds.h"
#include "film/recognition.h"

namespace kinema::film {
namespace {

TEST(FilmKinds, EachRowAgreesWithItsLayoutAndItsTwin) {
  std::set<std::string> names, mimeTypes;
  for (const KindRow& row : KindRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.magic, MagicOf(row.layout));
    EXPECT_EQ(std::string(".") + row.name, row.extension);
    EXPECT_EQ(KindOfPath((std::string("dir/film") + row.extension).c_str()), row.kind);
    EXPECT_EQ(RowOf(row.kind), &row);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(mimeTypes.insert(row.mimeType).second);
    EXPECT_EQ(std::string(row.mimeType).rfind("video/x-kinema-", 0), 0u);
    if (row.twin != kNoFile) {
      EXPECT_EQ(TwinOf(row.twin), row.kind);
      EXPECT_EQ(LayoutOf(row.twin), row.layout);
    }
    // The content's kind is the first of the layout in the table, which
    // reads as the row's own kind or its twin.
    const FileKind content =
        KindOfMagic(reinterpret_cast<const uint8_t*>(row.magic), std::strlen(row.magic));
    EXPECT_TRUE(content == row.kind || content == row.twin);
  }
  EXPECT_EQ(RowOf(kNoFile), nullptr);
  EXPECT_EQ(KindWithArticle(kSvd), "an SVD");
  EXPECT_EQ(KindWithArticle(kV16), "a V16");
  EXPECT_EQ(FilmExtensions(), ".VDT, .V16, .VPK, .SVD or .SVX");
}

}  // namespace
}  // namespace kinema::film
