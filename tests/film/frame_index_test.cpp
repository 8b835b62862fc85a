// The frame index: where each frame's record starts in every layout, the
// frames the file holds whole and no more, frames added as bytes arrive,
// and nothing kept that the file does not hold.
#include <gtest/gtest.h>

#include <cstdio>

#include "film/frame_index.h"
#include "film/header_reader.h"
#include "support/films.h"

namespace kinema::film {
namespace {

using testing::Bytes;
using testing::Cut;
using testing::FilmSpec;

Header HeaderOf(const Bytes& bytes, FileKind kind) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  Header header;
  EXPECT_EQ(ReadHeader(file, kind, header), Reason::kNone);
  std::fclose(file);
  header.fileBytes = bytes.size();
  return header;
}

// Three frames with sound, records told apart by their first byte.
FilmSpec ThreeFrames(int width, int height, std::vector<size_t> pictureBytes) {
  FilmSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.audioFormat = kPcm44100;
  spec.audioBytes = 8;
  for (size_t i = 0; i < pictureBytes.size(); ++i) {
    spec.frames.push_back(Bytes(pictureBytes[i], static_cast<uint8_t>(0xA0 + i)));
    spec.audio.push_back(Bytes(8, static_cast<uint8_t>(0xB0 + i)));
  }
  return spec;
}

TEST(FrameIndex, EachRecordStartsWhereItsBytesAreInEveryLayout) {
  const size_t siv = 30720;
  struct Case {
    const char* what;
    FileKind kind;
    Bytes bytes;
  };
  const Case cases[] = {
      {"SiV", kVdt, testing::BuildSiv(ThreeFrames(128, 120, {siv, siv, siv}))},
      {"SjV", kSvx, testing::BuildSjv(ThreeFrames(16, 16, {512, 512, 512}))},
      {"VPK, records of three lengths", kVpk, testing::BuildVpk(ThreeFrames(128, 120, {7, 300, 1}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameIndex index(HeaderOf(c.bytes, c.kind));
    ASSERT_EQ(index.frames(), 3u);
    EXPECT_EQ(index.counted(), 3u);
    EXPECT_TRUE(index.complete());
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(c.bytes[index.RecordStart(i)], 0xA0 + i);
      EXPECT_EQ(c.bytes[index.SoundStart(i)], 0xB0 + i);
      EXPECT_EQ(c.bytes[index.SoundStart(i) + index.SoundBytes() - 1], 0xB0 + i);
      EXPECT_EQ(index.RecordStart(i + 1), index.RecordStart(i) + index.RecordBytes(i));
    }
    EXPECT_EQ(index.RecordStart(3), c.bytes.size());
  }
}

// A film cut short holds its whole records only; bytes that arrive later
// (a pipe, a download) add the frames they complete, one byte short of a
// record adds nothing, and the index never goes back.
TEST(FrameIndex, CountsWholeRecordsOnlyAndGrowsAsBytesArrive) {
  for (FileKind kind : {kVdt, kVpk}) {
    SCOPED_TRACE(KindName(kind));
    const Bytes whole = kind == kVpk ? testing::BuildVpk(ThreeFrames(128, 120, {7, 300, 1}))
                                     : testing::BuildSiv(ThreeFrames(128, 120, {30720, 30720, 30720}));
    const Header header = HeaderOf(whole, kind);
    const FrameIndex full(header);
    FrameIndex growing(header, header.firstFrameOffset);
    EXPECT_EQ(growing.frames(), 0u);
    EXPECT_FALSE(growing.complete());
    for (uint32_t i = 0; i < 3; ++i) {
      const uint64_t end = full.BytesNeeded(i);
      EXPECT_EQ(growing.BytesNeeded(i), end) << "frame " << i << " before it arrives";
      EXPECT_EQ(growing.Reach(end - 1), i);
      EXPECT_EQ(growing.Reach(end), i + 1);
      EXPECT_EQ(FrameIndex(header, end - 1).frames(), i) << "a film cut one byte short of frame " << i;
    }
    EXPECT_TRUE(growing.complete());
    EXPECT_EQ(growing.Reach(0), 3u);
    EXPECT_EQ(growing.Reach(FrameIndex::kUnknownLength), 3u);
    Header cut = header;
    cut.fileBytes = 10;  // shorter than the header itself
    EXPECT_EQ(FrameIndex(cut).frames(), 0u);
  }
}

// A header that counts 2^32 - 1 frames of a file that holds two: two frames,
// and only what the file holds is kept. A length not known takes the count
// (a VPK film: at most its table) without a table of that size.
TEST(FrameIndex, AHeaderFieldAloneNeverSizesTheIndex) {
  FilmSpec spec = ThreeFrames(128, 120, {30720, 30720});
  spec.frameCount = 0xFFFFFFFFu;
  const Header siv = HeaderOf(testing::BuildSiv(spec), kVdt);
  EXPECT_EQ(FrameIndex(siv).frames(), 2u);
  const FrameIndex unknown(siv, FrameIndex::kUnknownLength);
  EXPECT_EQ(unknown.frames(), 0xFFFFFFFFu);
  EXPECT_EQ(unknown.RecordStart(0xFFFFFFFFu), siv.firstFrameOffset + uint64_t{0xFFFFFFFFu} * (30720 + 8));

  FilmSpec vpkSpec = ThreeFrames(128, 120, {5, 6});
  vpkSpec.frameCount = 0xFFFFFFFFu;
  const Header vpk = HeaderOf(testing::BuildVpk(vpkSpec), kVpk);
  EXPECT_EQ(FrameIndex(vpk).frames(), 2u);
  EXPECT_EQ(FrameIndex(vpk, FrameIndex::kUnknownLength).counted(), 2u);  // the table's two entries
  Header noSizes = vpk;
  noSizes.frameSizes.clear();
  EXPECT_EQ(FrameIndex(noSizes, FrameIndex::kUnknownLength).frames(), 0u);
}

TEST(FrameIndex, AnEmptyIndexHoldsNoFrame) {
  const FrameIndex none;
  EXPECT_EQ(none.frames(), 0u);
  EXPECT_TRUE(none.complete());
  Header silent;  // records of no bytes: no frame can be told from the file
  silent.frameCount = 5;
  silent.videoBytes = 0;
  silent.fileBytes = 1000;
  EXPECT_EQ(FrameIndex(silent).frames(), 0u);
}

}  // namespace
}  // namespace kinema::film
