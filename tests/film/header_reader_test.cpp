// The film library's reader: every refusal has its reason, a malformed header
// is told apart from one that is only beyond the player's buffers, and the
// header writer's bytes read back field for field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

// Puts the bytes through a real stream, as ReadHeader takes a FILE. The rewind goes back to the
// start and is also what C requires between writing and reading on one stream. An empty vector is
// not written, since its data() may be null. Closing the temporary file also removes it.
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
  // Where a film has two faults, the table fixes which one is named: the last case is too large
  // and also cut short, and must be reported as ending early. Some cases lie just past a limit:
  // 30,718 bytes is one pixel below 128 x 120 x 2 = 30,720, and 1,935 bytes of ADPCM would decode
  // to 3,870 + 227 = 4,097 pairs, or 16,388 bytes, where 1,934 give 16,380. In the embedded-header
  // case, 49 is the length of the VPK prefix, so the second byte of the inner magic is changed.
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
    // No reason may belong to both classes, or a caller could not tell a broken film from one that
    // is merely too big.
    EXPECT_FALSE(IsMalformed(reason) && IsBeyondPlayer(reason));
    // A header only beyond the player's buffers is read whole, with its kind.
    if (IsBeyondPlayer(reason) || reason == Reason::kNone) {
      EXPECT_EQ(header.kind, c.kind);
    }
    // An unreadable header must not leave a kind behind that looks usable.
    if (IsUnreadable(reason)) {
      EXPECT_EQ(header.kind, kNoFile);
    }
  }
  // A bad picture size is malformed yet not unreadable, so the loop above makes no demand on
  // header.kind for it.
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
    // Bytes above 0x7F, each followed by one in the ASCII range, which must come back unchanged.
    fields.comment = "\x83\x65\x83\x58\x83\x67";
    fields.width = 64;
    fields.height = 32;
    fields.audioBytes = 260;
    fields.frameInterval = 6;
    fields.audioFormat = kAdpcm;
    fields.frameCount = 3;
    const std::vector<uint16_t> poster(PictureBytesOf(fields) / 2, 0x1234);
    // Given for every kind, though only the VPK keeps a table; the others must read back an empty
    // one.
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
    // The frames start where the header ends, so the offset equals the number of bytes written,
    // for a VPK with its table included.
    EXPECT_EQ(header.firstFrameOffset, bytes.size());
    EXPECT_EQ(header.frameSizes, kind == kVpk ? sizes : std::vector<uint16_t>{});
    EXPECT_EQ(CheckEntry(header), Reason::kNone);
  }
}

// A header of `layout` with the given numbers, the poster and the header's
// sound block present (zeros) when they are small enough to write.
struct EdgeFields {
  // The defaults make a valid picture in either layout: 120 x 128 x 2 is the same 30,720 bytes as
  // the SiV field, so a case need change only the number it is about.
  uint16_t height = 120, width = 128;  // SjV
  uint32_t videoBytes = 30720;          // SiV
  uint32_t audioBytes = 0;
  uint32_t embeddedBytes = 0;           // VPK: X
  uint16_t entries = 0;                 // VPK: N
};
// pictureBytes is the poster length the header calls for. It is passed in because for SjV it is
// the signed product cut to 32 bits, which the case states itself.
Bytes EdgeHeader(Layout layout, const EdgeFields& f, uint32_t pictureBytes) {
  Bytes out;
  auto put = [&out](const char* text) { out.insert(out.end(), text, text + std::strlen(text)); };
  // The VPK prefix holds the magic, X at byte 6, two zero bytes, N at byte 12, then zeros up to
  // byte 49, where the embedded SiV header begins.
  if (layout == Layout::kVpk) {
    put("VPK001");
    testing::PutBigEndian32(out, f.embeddedBytes);
    testing::PutBigEndian16(out, 0);
    testing::PutBigEndian16(out, f.entries);
    out.resize(49, 0);
  }
  put(layout == Layout::kSjv ? "SjVT\n" : "SiVT\n");
  if (layout == Layout::kSjv) {
    testing::PutBigEndian16(out, f.height);
    testing::PutBigEndian16(out, f.width);
  } else {
    testing::PutBigEndian32(out, f.videoBytes);
  }
  // A poster or sound block above 131,072 bytes is left out, so the file ends too soon and the
  // reader must answer kEndsEarly. Written in full, a height of 1 with a width of 0x8000 would
  // take nearly 4 GB. The largest poster still written is 2 x 0x7FFF pixels, 131,068 bytes.
  constexpr uint32_t kLargestWritten = 1 << 17;
  out.resize(out.size() + (pictureBytes <= kLargestWritten ? pictureBytes : 0), 0);
  testing::PutBigEndian32(out, 0);
  testing::PutBigEndian32(out, 0);
  testing::PutBigEndian32(out, f.audioBytes);
  out.resize(out.size() + (f.audioBytes <= kLargestWritten ? f.audioBytes : 0), 0);
  for (uint32_t field : {4u, 4u, 0u}) testing::PutBigEndian32(out, field);
  // The table is written in full even when N is too large, so that the refusal is for its size and
  // not for a short file: 0xFFFF entries add 131,070 zeros.
  out.resize(out.size() + 2 * size_t{f.entries}, 0);
  return out;
}

TEST(FilmReader, EdgeValuesOfEveryFieldReadWithoutOverflow) {
  struct Case {
    Layout layout;
    EdgeFields fields;
    uint32_t videoBytes;  // as the player computes it, in 32 bits
    Reason reason;
  };
  auto sjv = [](uint16_t height, uint16_t width) {
    EdgeFields f;
    f.height = height;
    f.width = width;
    return f;
  };
  auto with = [](const std::function<void(EdgeFields&)>& change) {
    EdgeFields f;
    change(f);
    return f;
  };
  // An SjV size is height x width x 2 in 32 bits: 0x7FFF x 0x7FFF gives 0x7FFE0002, and 1 x 0xFFFF
  // is 1 x -1 x 2, or 0xFFFFFFFE. Two negative sides can make a small positive product: 0xFFFF x
  // 0xFFFF comes to 2 bytes and is still a bad size. A height of 0 gives 49,152 bytes whatever the
  // width.
  const Case cases[] = {
      // SjV height x width, the two fields taken as signed 16-bit numbers.
      {Layout::kSjv, sjv(0, 0), 49152, Reason::kNone},
      {Layout::kSjv, sjv(0, 0xFFFF), 49152, Reason::kNone},
      {Layout::kSjv, sjv(0, 0x8000), 49152, Reason::kNone},
      {Layout::kSjv, sjv(1, 0), 0, Reason::kBadPictureSize},
      {Layout::kSjv, sjv(1, 1), 2, Reason::kNone},
      {Layout::kSjv, sjv(1, 0x7FFF), 0xFFFE, Reason::kPictureBeyondScreens},
      {Layout::kSjv, sjv(1, 0x8000), 0xFFFF0000, Reason::kEndsEarly},
      {Layout::kSjv, sjv(1, 0xFFFF), 0xFFFFFFFE, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0x7FFF, 1), 0xFFFE, Reason::kPictureBeyondScreens},
      {Layout::kSjv, sjv(0x7FFF, 0x7FFF), 0x7FFE0002, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0x7FFF, 0x8000), 0x80010000, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0x7FFF, 0xFFFF), 0xFFFF0002, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0x8000, 0), 0, Reason::kBadPictureSize},
      {Layout::kSjv, sjv(0x8000, 1), 0xFFFF0000, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0x8000, 0x7FFF), 0x80010000, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0x8000, 0x8000), 0x80000000, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0x8000, 0xFFFF), 0x10000, Reason::kBadPictureSize},
      {Layout::kSjv, sjv(0xFFFF, 0), 0, Reason::kBadPictureSize},
      {Layout::kSjv, sjv(0xFFFF, 1), 0xFFFFFFFE, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0xFFFF, 0x7FFF), 0xFFFF0002, Reason::kEndsEarly},
      {Layout::kSjv, sjv(0xFFFF, 0x8000), 0x10000, Reason::kBadPictureSize},
      {Layout::kSjv, sjv(0xFFFF, 0xFFFF), 2, Reason::kBadPictureSize},
      {Layout::kSjv, sjv(2, 0x7FFF), 0x1FFFC, Reason::kPictureTooLarge},
      // SiV videoBytes: a SiV picture is drawn as 128 x 120 from it.
      {Layout::kSiv, with([](EdgeFields& f) { f.videoBytes = 0; }), 0, Reason::kPictureTooSmall},
      {Layout::kSiv, with([](EdgeFields& f) { f.videoBytes = 1; }), 1, Reason::kPictureTooSmall},
      {Layout::kSiv, with([](EdgeFields& f) { f.videoBytes = 0x7FFF; }), 0x7FFF, Reason::kNone},
      {Layout::kSiv, with([](EdgeFields& f) { f.videoBytes = 0x8000; }), 0x8000, Reason::kNone},
      {Layout::kSiv, with([](EdgeFields& f) { f.videoBytes = 0xFFFF; }), 0xFFFF, Reason::kNone},
      {Layout::kSiv, with([](EdgeFields& f) { f.videoBytes = 0xFFFFFFFF; }), 0xFFFFFFFF, Reason::kEndsEarly},
      // audioBytes (ADPCM), in both layouts.
      {Layout::kSiv, with([](EdgeFields& f) { f.audioBytes = 1; }), 30720, Reason::kNone},
      {Layout::kSiv, with([](EdgeFields& f) { f.audioBytes = 0x7FFF; }), 30720, Reason::kSoundTooLarge},
      {Layout::kSjv, with([](EdgeFields& f) { f.audioBytes = 0x8000; }), 30720, Reason::kSoundTooLarge},
      {Layout::kSjv, with([](EdgeFields& f) { f.audioBytes = 0xFFFF; }), 30720, Reason::kSoundTooLarge},
      {Layout::kSiv, with([](EdgeFields& f) { f.audioBytes = 0xFFFFFFFF; }), 30720, Reason::kEndsEarly},
      // VPK: N and X.
      {Layout::kVpk, with([](EdgeFields& f) { f.entries = 1; }), 30720, Reason::kNone},
      {Layout::kVpk, with([](EdgeFields& f) { f.entries = 0x7FFF; }), 30720, Reason::kTableTooLarge},
      {Layout::kVpk, with([](EdgeFields& f) { f.entries = 0x8000; }), 30720, Reason::kTableTooLarge},
      {Layout::kVpk, with([](EdgeFields& f) { f.entries = 0xFFFF; }), 30720, Reason::kTableTooLarge},
      {Layout::kVpk, with([](EdgeFields& f) { f.embeddedBytes = 0xFFFF; }), 30720, Reason::kNone},
      {Layout::kVpk, with([](EdgeFields& f) { f.embeddedBytes = 0xFFFFFFFF; }), 30720, Reason::kNone},
  };
  for (const Case& c : cases) {
    const EdgeFields& f = c.fields;
    SCOPED_TRACE(::testing::Message() << MagicOf(c.layout) << " height " << f.height << " width " << f.width
                                      << " videoBytes " << f.videoBytes << " audioBytes " << f.audioBytes << " X "
                                      << f.embeddedBytes << " N " << f.entries);
    const FileKind kind = c.layout == Layout::kSjv ? kSvd : c.layout == Layout::kVpk ? kVpk : kVdt;
    const Bytes bytes = EdgeHeader(c.layout, f, c.videoBytes);
    Header header;
    EXPECT_EQ(ReadBytes(bytes, kind, header), c.reason);
    // A header that ends early is not compared further; the other refusals must still have filled
    // in videoBytes.
    if (c.reason == Reason::kEndsEarly) continue;
    EXPECT_EQ(header.videoBytes, c.videoBytes);
    if (c.layout == Layout::kVpk) {
      // Frame 0 lies X and the table's signed 16-bit length past the prefix.
      const auto tableBytes = static_cast<int16_t>(static_cast<uint16_t>(2 * f.entries));
      // With N = 1 the frame is at 49 + 2 = 51. N = 0xFFFF doubles to 0x1FFFE, which cut to 16
      // bits is -2 and gives 47; N = 0x8000 doubles to 0x10000, cut to 0, and gives 49. X =
      // 0xFFFFFFFF wraps in the 32-bit sum and gives 48.
      EXPECT_EQ(header.firstFrameOffset, static_cast<uint32_t>(f.embeddedBytes + static_cast<uint32_t>(tableBytes) + 49));
    }
  }
}

}  // namespace
}  // namespace kinema::film
