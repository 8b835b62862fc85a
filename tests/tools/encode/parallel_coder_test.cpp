// The VPK frame coder on several threads gives exactly the single-threaded
// coder's streams, also where a picture that nothing can copy from has its
// last pixel changed and the frame after it must be coded again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encode/film_writer.h"
#include "dos/movie/movie_header.h"
#include "encode/parallel_coder.h"
#include "support/films.h"
#include "support/pictures.h"
#include "support/run.h"

namespace kinema::tools {
namespace {

using Picture = std::vector<uint16_t>;
using kinema::testing::NothingToCopy;

// A gradient moving a pixel a frame, with a band of noise that codes as
// literals.
Picture Ordinary(int frame, std::mt19937& random) {
  Picture picture(128 * 120);
  for (int p = 0; p < 128 * 120; ++p) {
    const int x = (p % 128 + frame) % 128, y = p / 128;
    picture[static_cast<size_t>(p)] = static_cast<uint16_t>((x / 4) << 11 | (y / 4) << 6);
    if (y >= 40 + frame % 16 && y < 44 + frame % 16) picture[static_cast<size_t>(p)] = static_cast<uint16_t>(random() & 0xFFFF);
  }
  return picture;
}

// `count` frames: ordinary ones, pictures that nothing can copy from, and
// again the picture before (after noise: all of it a copy but for its last
// pixel, which differs from the changed one), as `kind(frame)` says.
enum Kind { kOrdinary, kNoise, kAgain };
std::vector<Picture> Frames(int count, Kind (*kind)(int)) {
  std::mt19937 random(static_cast<unsigned>(count));
  std::vector<Picture> frames;
  const Picture black(128 * 120, 0);
  for (int i = 0; i < count; ++i) {
    switch (kind(i)) {
      case kOrdinary: frames.push_back(Ordinary(i, random)); break;
      case kNoise: frames.push_back(NothingToCopy(i == 0 ? black : frames.back(), random)); break;
      case kAgain: frames.push_back(frames.back()); break;
    }
  }
  return frames;
}

TEST(ParallelVpkCoder, GivesTheSingleThreadedCodersStreams) {
  struct Case {
    const char* what;
    int frames;
    Kind (*kind)(int);
  };
  const Case cases[] = {
      {"one ordinary frame", 1, [](int) { return kOrdinary; }},
      {"one frame of noise", 1, [](int) { return kNoise; }},
      {"noise first, last and in the middle", 37, [](int i) { return i == 0 || i == 17 || i == 36 ? kNoise : kOrdinary; }},
      {"noise twice in a row", 29, [](int i) { return i == 5 || i == 6 ? kNoise : kOrdinary; }},
      {"noise shown again", 31, [](int i) { return i % 10 == 2 ? kNoise : i % 10 == 3 ? kAgain : kOrdinary; }},
      {"noise every seventh frame, shown again", 97, [](int i) { return i % 7 == 3 ? kNoise : i % 7 == 4 ? kAgain : kOrdinary; }},
      {"ordinary frames only", 67, [](int) { return kOrdinary; }},
  };
  const Picture black(128 * 120, 0);
  for (const Case& c : cases) {
    const std::vector<Picture> frames = Frames(c.frames, c.kind);
    std::vector<Picture> changed = frames;
    const VpkCodedFrames single = CodeVpkFramesSerially(changed, black, PlayerVpkGeometry());
    int noisy = 0;
    for (int i = 0; i < c.frames; ++i) noisy += c.kind(i) == kNoise;
    EXPECT_EQ(single.altered, static_cast<uint32_t>(noisy)) << c.what;
    for (const std::vector<uint8_t>& stream : single.streams) EXPECT_LE(stream.size(), kMaxVpkStreamBytes) << c.what;
    for (unsigned threads : {1u, 2u, 3u, 0u}) {
      ParallelVpkCoder coder(PlayerVpkGeometry(), black, threads);
      std::vector<std::vector<uint8_t>> streams;
      for (size_t i = 0; i < frames.size(); ++i) {
        coder.Add(frames[i]);
        if (i % 5 == 0) coder.Take(streams, false);  // taking some on the way changes nothing
      }
      coder.Take(streams, true);
      ASSERT_EQ(streams.size(), single.streams.size()) << c.what << ", threads " << threads;
      for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(streams[i], single.streams[i]) << c.what << ", threads " << threads << ", frame " << i;
      }
      EXPECT_EQ(coder.altered(), single.altered) << c.what << ", threads " << threads;
      EXPECT_EQ(coder.last(), changed.back()) << c.what << ", threads " << threads;
    }
  }
}

TEST(ParallelVpkCoder, FilmsAreTheSameOnOneThreadAndOnEveryCore) {
  kinema::testing::TempDir dir;
  const std::vector<Picture> frames = Frames(41, [](int i) {
    return i == 0 || i == 12 || i == 20 || i == 40 ? kNoise : i == 1 || i == 13 ? kAgain : kOrdinary;
  });
  std::string films[2];
  uint32_t altered[2] = {};
  for (unsigned threads : {1u, 0u}) {
    const std::string path = dir / ("film-" + std::to_string(threads) + ".VPK");
    FilmLayout layout;
    layout.kind = kVpk;
    layout.audioBytes = 3;
    FilmWriter writer;
    writer.SetCoderThreads(threads);
    Status written = writer.Begin(path, layout);
    ASSERT_TRUE(written.ok()) << written.error().message();
    for (size_t i = 0; i < frames.size(); ++i) {
      const std::vector<uint8_t> sound = {static_cast<uint8_t>(i), 0x5A, static_cast<uint8_t>(255 - i)};
      written = writer.AddFrame(frames[i], sound);
      ASSERT_TRUE(written.ok()) << written.error().message();
    }
    written = writer.Finish();
    ASSERT_TRUE(written.ok()) << written.error().message();
    altered[threads == 0] = writer.framesAltered();
    const kinema::testing::Bytes bytes = kinema::testing::ReadFile(path);
    films[threads == 0].assign(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(altered[0], 4u);
  EXPECT_EQ(altered[1], 4u);
  EXPECT_FALSE(films[0].empty());
  EXPECT_TRUE(films[0] == films[1]) << "the film coded on every core differs from the one coded on one thread";
}

}  // namespace
}  // namespace kinema::tools
