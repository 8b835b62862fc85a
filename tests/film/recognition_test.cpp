// The kind a file is known by: its name's while the file begins as that kind
// does, else the kind its magic names, whatever the name says; and the words
// the tools and the player's host say of a film known by its content.
#include <gtest/gtest.h>

#include <cstdio>

#include "film/recognition.h"
#include "support/films.h"

namespace kinema::film {
namespace {

using testing::Bytes;

KindVerdict Know(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fseek(file, 0, SEEK_SET);
  const KindVerdict verdict = KnowFilm(file, path.c_str());
  EXPECT_EQ(std::ftell(file), 0) << path << ": the file is left where it was";
  std::fclose(file);
  return verdict;
}

TEST(Recognition, TheNameDecidesWhileTheContentFitsItElseTheMagic) {
  testing::FilmSpec spec;
  spec.frames = {testing::SolidPicture(128, 120, 0x1234)};
  const Bytes siv = testing::BuildSiv(spec), sjv = testing::BuildSjv(spec), vpk = testing::BuildVpk(spec);
  const Bytes junk = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  const Bytes shortMagic = {'S', 'i'};
  const struct {
    const char* path;
    const Bytes* bytes;
    FileKind kind, named;
    bool byContent;
  } cases[] = {
      {"A.VDT", &siv, kVdt, kVdt, false},
      {"a.v16", &siv, kV16, kV16, false},  // the twin's name fits the same layout
      {"B.SVX", &sjv, kSvx, kSvx, false},
      {"C.VPK", &vpk, kVpk, kVpk, false},
      {"noext", &siv, kVdt, kNoFile, true},  // SiV stands for VDT and V16 alike
      {"dir.VPK/noext", &sjv, kSvd, kNoFile, true},
      {"film.bin", &vpk, kVpk, kNoFile, true},
      {"V.VDT", &vpk, kVpk, kVdt, true},  // a film's extension that its content belies
      {"S.VPK", &siv, kVdt, kVpk, true},
      {"J.SVD", &siv, kVdt, kSvd, true},
      {"junk.VDT", &junk, kVdt, kVdt, false},  // nothing else to go by: the name, and its reader says what is wrong
      {"junk.avi", &junk, kNoFile, kNoFile, false},
      {"cut", &shortMagic, kNoFile, kNoFile, false},
  };
  for (const auto& c : cases) {
    const KindVerdict verdict = Know(c.path, *c.bytes);
    EXPECT_EQ(verdict.kind, c.kind) << c.path;
    EXPECT_EQ(verdict.named, c.named) << c.path;
    EXPECT_EQ(verdict.ByContent(), c.byContent) << c.path;
    EXPECT_EQ(ContentNote(verdict).empty(), !c.byContent) << c.path;
    EXPECT_EQ(PlayerKindHint(verdict).empty(), !c.byContent) << c.path;
  }
}

TEST(Recognition, SaysWhichKindItTookAndHowThePlayerWouldTakeIt) {
  testing::FilmSpec spec;
  const KindVerdict noName = Know("film.bin", testing::BuildSiv(spec));
  EXPECT_EQ(ContentNote(noName),
            "read as a VDT film by its content (its name ends in .bin, no film's extension; a V16 film has the same "
            "layout and plays the same)");
  EXPECT_EQ(PlayerKindHint(noName),
            "the player takes a film's kind from its name's extension, as the DOS program does: this file holds a VDT "
            "film, which it opens named .VDT or .V16");
  const KindVerdict misnamed = Know("S.VPK", testing::BuildSjv(spec));
  EXPECT_EQ(ContentNote(misnamed),
            "read as an SVD film by its content (its name ends in .VPK, but it does not start with the VPK001 header; "
            "an SVX film has the same layout and plays the same)");
  EXPECT_EQ(ContentNote(Know("noext", testing::BuildVpk(spec))), "read as a VPK film by its content (its name has no extension)");
}

}  // namespace
}  // namespace kinema::film
