// The film library's reader: every refusal has its reason, a malformed header
// is told apart from one that is only beyond the player's buffers, and the
// header writer's bytes read back field for field.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "film/header_reader.h"
#include "film/header_writer.h"
#include "film/player_check.h"
#include "support/films.h"

namespace kinema::film {
namespace {

using testing::Bytes;
using testing::Cut;
using testing::FilmSpec;
using testing::SjvStart;
using testing::SpecWith;

Reason ReadBytes(const Bytes& bytes, FileKind kind, Header& header) {
  std::FILE* file = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  Reason reason = ReadHeader(file, kind, header);
  std::fclose(file);
  return reason;
}

TEST(FilmReader, EachRefusalHasItsReasonAndItsClass) {
  const Bytes siv = testing::BuildSiv(FilmSpec{});
  const Bytes vpk = testing::BuildVpk(FilmSpec{}, std::vector<uint16_t>(4, 100));
  struct Case {
    const char* what;
    FileKind kind;
    Bytes bytes;
    Reason reason;
  };
  const Case cases[] = {
      {"a whole SiV", kVdt, siv, Reason::kNone},
      {"SiV bytes in an SVD", kSvd, siv, Reason::kWrongMagic},
      {"empty file", kV16, {}, Reason::kEndsEarly},
      {"ends inside the comment", kVdt, Cut(siv, 5), Reason::kCommentUnterminated},
      {"ends inside the poster", kVdt, Cut(siv, 2000), Reason::kEndsEarly},
      {"embedded header not SiV", kVpk, [&] { Bytes b = vpk; b[49 + 1] = 'j'; return b; }(), Reason::kBadEmbeddedHeader},
      {"VPK ends in its table", kVpk, Cut(vpk, vpk.size() - 1), Reason::kEndsEarly},
      {"SjV width 0", kSvd, SjvStart(5, 0), Reason::kBadPictureSize},
      {"comment of 2048 bytes", kVdt, testing::BuildSiv(SpecWith([](FilmSpec& s) { s.comment.assign(2048, 'c'); })),
       Reason::kCommentTooLong},
      {"SiV picture below 128 x 120", kVdt, testing::BuildSiv(SpecWith([](FilmSpec& s) { s.videoBytes = 30718; })),
       Reason::kPictureTooSmall},
      {"picture of 65536 bytes", kVdt, testing::BuildSiv(SpecWith([](FilmSpec& s) { s.videoBytes = 65536; })),
       Reason::kPictureTooLarge},
      {"SjV wider than any screen", kSvd, testing::BuildSjv(SpecWith([](FilmSpec& s) { s.width = 642; s.height = 16; })),
       Reason::kPictureBeyondScreens},
      {"sound of 15001 bytes", kVdt,
       testing::BuildSiv(SpecWith([](FilmSpec& s) { s.audioFormat = kPcm44100; s.audioBytes = 15001; })),
       Reason::kSoundTooLarge},
      {"ADPCM of 1935 bytes", kVdt,
       testing::BuildSiv(SpecWith([](FilmSpec& s) { s.audioFormat = kAdpcm; s.audioBytes = 1935; })),
       Reason::kAdpcmTooLarge},
      {"table of 16384 entries", kVpk, testing::BuildVpk(FilmSpec{}, std::vector<uint16_t>(16384, 100)),
       Reason::kTableTooLarge},
      {"too large and cut short", kVdt,
       Cut(testing::BuildSiv(SpecWith([](FilmSpec& s) { s.audioFormat = kPcm44100; s.audioBytes = 15001; })), 40000),
       Reason::kEndsEarly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Header header;
    const Reason reason = ReadBytes(c.bytes, c.kind, header);
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(IsMalformed(reason) && IsBeyondPlayer(reason));
    // A header only beyond the player's buffers is read whole, with its kind.
    if (IsBeyondPlayer(reason) || reason == Reason::kNone) {
      EXPECT_EQ(header.kind, c.kind);
    }
    if (IsUnreadable(reason)) {
      EXPECT_EQ(header.kind, kNoFile);
    }
  }
  EXPECT_TRUE(IsMalformed(Reason::kBadPictureSize));
  EXPECT_FALSE(IsUnreadable(Reason::kBadPictureSize));
  EXPECT_TRUE(IsBeyondPlayer(Reason::kTableTooLarge));
  EXPECT_FALSE(IsMalformed(Reason::kTableTooLarge));
}

TEST(FilmReader, TheWrittenHeaderReadsBackFieldForField) {
  for (FileKind kind : {kVdt, kV16, kVpk, kSvd, kSvx}) {
    SCOPED_TRACE(KindName(kind));
    HeaderFields fields;
    fields.kind = kind;
    fields.comment = "\x83\x65\x83\x58\x83\x67";
    fields.width = 64;
    fields.height = 32;
    fields.audioBytes = 260;
    fields.frameInterval = 6;
    fields.audioFormat = kAdpcm;
    fields.frameCount = 3;
    const std::vector<uint16_t> poster(PictureBytesOf(fields) / 2, 0x1234);
    const std::vector<uint16_t> sizes = {10, 20, 30};
    const Bytes bytes = HeaderBytes(fields, poster, sizes);
    EXPECT_EQ(bytes.size(), HeaderLength(fields, sizes.size()));
    Header header;
    ASSERT_EQ(ReadBytes(bytes, kind, header), Reason::kNone);
    EXPECT_EQ(header.comment, fields.comment);
    EXPECT_EQ(header.videoBytes, PictureBytesOf(fields));
    EXPECT_EQ(header.audioBytes, 260u);
    EXPECT_EQ(header.frameInterval, 6u);
    EXPECT_EQ(header.audioFormat, uint32_t{kAdpcm});
    EXPECT_EQ(header.frameCount, 3u);
    EXPECT_EQ(header.firstFrameOffset, bytes.size());
    EXPECT_EQ(header.frameSizes, kind == kVpk ? sizes : std::vector<uint16_t>{});
    EXPECT_EQ(CheckEntry(header), Reason::kNone);
  }
}

}  // namespace
}  // namespace kinema::film
