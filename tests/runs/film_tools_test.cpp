// The film tools as a user runs them: encode films of all five kinds from a
// PNG sequence and a WAV file, read them back with info and export, and see
// the same pixels, sound, frame count and rate; clear refusals for what the
// player cannot take; nothing half-written after a failure.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "reader/film.h"
#include "encode/film_writer.h"
#include "film/png_file.h"
#include "media/media_input.h"
#include "dos/movie/movie_header.h"
#include "dos/sound/audio_frames.h"
#include "support/films.h"
#include "support/pictures.h"
#include "support/run.h"
#include "support/wav_files.h"

namespace kinema::tools {
namespace {

namespace fs = std::filesystem;
using kinema::testing::Bytes;
using kinema::testing::RunResult;
using kinema::testing::RunTool;
using kinema::testing::TempDir;
using kinema::testing::Listing;
using kinema::testing::ReadWavFile;
using kinema::testing::TestSound;
using kinema::testing::WriteWavFile;

// Repeats the top three of the five bits below them, so 0 gives 0, 16 gives 132 and 31 gives 255.
// Shifting the result right by 3 gives v back, which is why pictures made of these values can be
// compared exactly after a trip through 15-bit colour. v must be 0..31.
uint8_t Expand5(int v) { return static_cast<uint8_t>(v << 3 | v >> 2); }

// A picture in 15-bit colour, as 8-bit RGB: a gradient with a square that
// moves with the frame number, so that VPK has both copies and new pixels.
film::RgbImage TestPicture(int width, int height, int frame) {
  film::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  // Seeding with the frame number makes the noise a function of the frame alone: a second call
  // with the same arguments gives the same picture, whatever ran before it.
  std::mt19937 random(static_cast<unsigned>(frame));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      const bool square = x >= frame * 7 % width && x < frame * 7 % width + 20 && y >= 30 && y < 50;
      // The channel values stay within the 0..31 that Expand5 takes: at width 128 the gradient
      // ends at 127 * 31 / 128 = 30.
      p[0] = Expand5(square ? 31 : x * 31 / width);
      p[1] = Expand5(square ? static_cast<int>(random() % 32) : y * 31 / height);
      p[2] = Expand5((x + y + frame) % 32);
    }
  }
  return image;
}


// One film to make and what info must say of it. The extension of the name picks the film's kind,
// and the suite's name generator drops the first two characters to name the case, so a film here
// needs a one-letter stem: "A.VDT" becomes "VDT".
struct KindCase {
  const char* film;
  const char* sound;
  // The interval counts sixtieths of a second per picture, and the expected rate is 60 / interval
  // in lowest terms: 4 gives "15", 7 stays "60/7".
  int width, height, interval;
  const char* rate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.film << " " << c.sound; }

class FilmRoundTrip : public ::testing::TestWithParam<KindCase> {};

// Goes the whole way for one kind: write PNGs and a WAV, encode them, then check the film by info,
// by export and by the player's own screens. The parts build on each other, so a failed encode or
// export ends the case at once by ASSERT.
TEST_P(FilmRoundTrip, EncodeThenExportGivesTheInputBack) {
  const KindCase& c = GetParam();
  TempDir dir;
  constexpr int kFrames = 5;
  fs::create_directories(dir / "in");
  std::vector<film::RgbImage> pictures;
  for (int i = 0; i < kFrames; ++i) {
    pictures.push_back(TestPicture(c.width, c.height, i));
    char name[64];
    std::snprintf(name, sizeof name, "in/frame-%06d.png", i);
    ASSERT_TRUE(film::WritePng(dir / name, pictures.back()));
  }
  const std::string sound = c.sound;
  // The WAV file is written at the rate and channel count the sound format is expected to come
  // back with, so that linear PCM can be compared sample by sample. "none" gets a 44,100 Hz stereo
  // file too, which must then leave no sound in the export.
  const int rate = sound == "adpcm" ? 15600 : sound == "pcm33" ? 33075 : 44100;
  const int channels = sound == "adpcm" ? 1 : 2;
  // Sample pairs (for ADPCM, single samples) that last as long as one picture: 15600 * 4 / 60 =
  // 1040 for A.VDT, 33075 * 4 / 60 = 2205 for D.SVD. The rates and intervals of the suite divide
  // without remainder; a new case should too, or the sizes expected below would drift from the
  // sound's real length.
  const size_t pairsPerFrame = static_cast<size_t>(rate) * c.interval / 60;
  // The extra 100 run past the last picture. They must not add a frame or reach the exported
  // sound, whose length is checked below as exactly five frames' worth.
  const std::vector<int16_t> input = TestSound(rate, channels, pairsPerFrame * kFrames + 100);
  WriteWavFile(dir / "in.wav", rate, channels, input);

  const std::string film = dir / c.film;
  std::vector<std::string> args = {"encode", dir / "in/frame-%06d.png", "-o", film, "--audio", dir / "in.wav",
                                   "--sound", sound, "--interval", std::to_string(c.interval), "--comment", "試写 1"};
  // The size is passed just for the cases that differ from 128 x 120, so the other three also test
  // the default.
  if (c.width != 128 || c.height != 120) args.insert(args.end(), {"--size", std::to_string(c.width) + "x" + std::to_string(c.height)});
  RunResult encoded = RunTool(args);
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  // The film is the one new name beside the inputs: encoding leaves no temporary file in the
  // output's directory.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{c.film, "in", "in.wav"}));

  RunResult info = RunTool({"info", "--json", film});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("\"frameCount\": 5,"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"rate\": \"" + std::string(c.rate) + "\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"comment\": \"試写 1\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"playable\": true"), std::string::npos) << info.out;

  RunResult exported = RunTool({"export", film, dir / "out"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  for (int i = 0; i < kFrames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "out/frame-%06d.png", i);
    film::RgbImage back;
    ASSERT_TRUE(film::ReadPng(dir / name, back)) << name;
    // Exact equality is fair even though films hold 15-bit colour, because TestPicture uses no
    // value that five bits cannot carry.
    EXPECT_TRUE(back == pictures[static_cast<size_t>(i)]) << c.film << " frame " << i;
  }
  int wavRate = 0;
  const std::vector<int16_t> played = ReadWavFile(dir / "out/sound.wav", wavRate);
  if (sound == "none") {
    EXPECT_FALSE(fs::exists(dir / "out/sound.wav"));
  } else if (sound == "adpcm") {
    EXPECT_EQ(wavRate, 16538);  // the board's 16,537.5 Hz
    // Every frame's 2a codes, with the sample after every 17th written twice.
    const size_t codes = pairsPerFrame, withRepeats = codes + codes / 17;
    // For 1040 codes a frame there are 1040 / 17 = 61 repeats, so 1101 pairs a frame and 1101 * 5
    // * 2 = 11,010 samples in the file.
    ASSERT_EQ(played.size(), withRepeats * kFrames * 2);
    double signal = 0, noise = 0;
    for (int f = 0; f < kFrames; ++f) {
      // The place is worked out anew for each frame because the count to 17 restarts there: the 3
      // codes left over from 1040 do not carry into the next frame.
      size_t pair = static_cast<size_t>(f) * withRepeats;
      for (size_t k = 0; k < codes; ++k, ++pair) {
        // The mono input is compared with the left channel; the check below holds the right
        // channel equal to it.
        const double x = input[static_cast<size_t>(f) * codes + k], y = played[2 * pair];
        EXPECT_EQ(played[2 * pair], played[2 * pair + 1]);
        signal += x * x;
        noise += (x - y) * (x - y);
        // Steps over the repeated sample: code 16 is read at pair 16, its copy lies at pair 17,
        // and code 17 is read at pair 18. Without this the comparison would slip by one sample
        // after each repeat and the noise would swamp the signal.
        if (k % 17 == 16) ++pair;
      }
    }
    // ADPCM is lossy, so closeness is asked for instead of equality: above 20 dB the signal's
    // power is more than 100 times that of the error.
    EXPECT_GT(10 * std::log10(signal / noise), 20.0);
  } else {
    EXPECT_EQ(wavRate, rate);
    ASSERT_EQ(played.size(), pairsPerFrame * kFrames * 2);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), input.begin())) << "linear PCM comes back exactly";
  }

  // The player plays the film: some screen it shows holds the last frame,
  // centred on the 640 x 400 screen, as export wrote it.
  fs::create_directories(dir / "screens");
  std::vector<std::string> player = {"/K", film};
  if (sound == "none") player.insert(player.begin(), "/P0");  // paced by the 1 ms tick
  RunResult play = kinema::testing::RunPlayer(player, {{"KINEMA_CAPTURE", dir / "screens"}});
  EXPECT_EQ(play.exitCode, 0) << play.out << play.err;
  const std::vector<std::string> screens = Listing(dir / "screens");
  // The picture check needs at least one captured screen; with none, the exit code above is what
  // the player is judged by.
  if (!screens.empty()) {
    const film::RgbImage& last = pictures.back();
    // Where the picture's top left corner lies when centred: (256, 140) for 128 x 120, (224, 136)
    // for 192 x 128.
    const int left = (640 - c.width) / 2, top = (400 - c.height) / 2;
    bool shown = false;
    for (const std::string& name : screens) {
      film::RgbImage screen;
      // The offsets above hold for a screen 640 pixels wide, so a capture of another width, or one
      // that cannot be read, is passed over and not counted as a failure.
      if (!film::ReadPng(dir / ("screens/" + name), screen) || screen.width != 640) continue;
      bool same = true;
      for (int y = 0; y < c.height && same; ++y) {
        // Compares one picture line with the matching stretch of the screen line. The loop stops
        // at the first line that differs, as most captures may show another frame.
        same = std::equal(&last.rgb[static_cast<size_t>(y) * c.width * 3], &last.rgb[static_cast<size_t>(y + 1) * c.width * 3],
                          &screen.rgb[(static_cast<size_t>(y + top) * 640 + left) * 3]);
      }
      shown = shown || same;
    }
    EXPECT_TRUE(shown) << "no screen of " << screens.size() << " shows the last frame";
  }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, FilmRoundTrip,
                         ::testing::Values(KindCase{"A.VDT", "adpcm", 128, 120, 4, "15"},
                                           KindCase{"B.V16", "pcm44", 128, 120, 2, "30"},
                                           KindCase{"C.VPK", "adpcm", 128, 120, 6, "10"},
                                           KindCase{"D.SVD", "pcm33", 160, 120, 4, "15"},
                                           KindCase{"E.SVX", "none", 192, 128, 7, "60/7"}),
                         [](const auto& info) { return std::string(info.param.film).substr(2); });

TEST(FilmTools, VideoExportsCarryTheFramesAndTheRate) {
  TempDir dir;
  kinema::testing::FilmSpec recipe;
  recipe.frameInterval = 4;
  recipe.audioFormat = 513;
  // Sound for one picture: 44100 * 4 / 60 = 2940 stereo pairs of 4 bytes. The inner loop below
  // fills the same size with 2940 * 2 samples of 16 bits.
  recipe.audioBytes = 2940 * 4;
  for (int i = 0; i < 6; ++i) {
    // Numbers go up in threes (0, 3, 6 to 15), so a picture that is off by one frame shows a
    // clearly different number.
    recipe.frames.push_back(kinema::testing::NumberedPicture(128, 120, i * 3));
    Bytes audio;
    for (int k = 0; k < 2940 * 2; ++k) kinema::testing::PutBigEndian16(audio, static_cast<uint16_t>(k * 7));
    recipe.audio.push_back(audio);
  }
  kinema::testing::WriteFile(dir / "N.VDT", kinema::testing::BuildSiv(recipe));
  for (const char* name : {"n.mkv", "n.mp4"}) {
    // The width comes from both options: the aspect repeats every fourth of 128 pixels, giving
    // 160, and the scale doubles that to 320. The height is just doubled, from 120 to 240.
    RunResult result = RunTool({"export", dir / "N.VDT", dir / name, "--frames", "1-4", "--aspect", "--scale", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    VideoSource video;
    const Status opened = video.Open(dir / name, 15, 1);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(video.inputWidth(), 320);
    EXPECT_EQ(video.inputHeight(), 240);
    std::vector<uint8_t> rgb;
    int frames = 0;
    Result<bool> next = false;
    // The loop ends on a false value, at the end of the video, and also on an error; the check of
    // next.ok() after it tells the two apart.
    while ((next = video.Next(320, 240, rgb)) && *next) {
      if (std::string(name) == "n.mkv") {
        // Lossless: the picture's number in red and green, each pixel twice
        // as wide and high, every fourth pixel once more for the aspect.
        const int number = (frames + 1) * 3;
        // The export begins at film frame 1, so its first picture has number 3 and its last 12.
        // These stay below 32, so red must be 0 and green holds the number.
        EXPECT_EQ(rgb[0], Expand5((number >> 5) & 31));
        EXPECT_EQ(rgb[1], Expand5(number & 31));
        // Blue of output pixels 8 and 6. Source pixel 3 covers columns 6 and 7 by the scale and 8
        // and 9 by the aspect's repeat; without the repeat column 8 would belong to source pixel
        // 4.
        EXPECT_EQ(rgb[3 * 4 * 2 + 2], rgb[3 * 3 * 2 + 2]) << "pixel 3 is written twice";
      }
      ++frames;
    }
    EXPECT_TRUE(next.ok()) << next.error().message();
    EXPECT_EQ(frames, 4) << name;
  }
  int rate = 0;
  RunResult wav = RunTool({"export", dir / "N.VDT", dir / "n.wav", "--from", "2"});
  ASSERT_EQ(wav.exitCode, 0) << wav.err;
  // Frames 2 to 5 of the six are left, four frames of 2940 pairs.
  EXPECT_EQ(ReadWavFile(dir / "n.wav", rate).size(), 4u * 2940 * 2);
  EXPECT_EQ(rate, 44100);
}

TEST(FilmTools, InfoTellsWhatStopsThePlayer) {
  TempDir dir;
  kinema::testing::FilmSpec recipe;
  recipe.frames = {kinema::testing::SolidPicture(128, 120, 0x1234)};
  recipe.comment = "\x83\x65\x83\x58\x83\x67";  // テスト
  // Writes the bytes under the given name and runs info on them. The name matters as much as the
  // bytes, since its extension tells which kind info holds them to.
  auto info = [&](const std::string& name, const Bytes& bytes) {
    kinema::testing::WriteFile(dir / name, bytes);
    return RunTool({"info", dir / name});
  };
  RunResult plain = info("OK.VDT", kinema::testing::BuildSiv(recipe));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("comment   テスト"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("player    plays it"), std::string::npos) << plain.out;

  kinema::testing::FilmSpec compressed = recipe;
  compressed.compressionWord1 = compressed.compressionWord2 = 1;
  RunResult refused = info("C.VDT", kinema::testing::BuildSiv(compressed));
  EXPECT_NE(refused.out.find("refuses it: VPK以外の圧縮形式には対応していません."), std::string::npos) << refused.out;

  // Three limits in one film, to see that info reports them together and does not stop at the
  // first: an interval of 0, 16,000 bytes of sound a frame, and a header that claims 3 frames
  // where 1 is present.
  kinema::testing::FilmSpec strange = recipe;
  strange.frameInterval = 0;
  strange.audioBytes = 16000;
  strange.frameCount = 3;
  RunResult limits = info("L.VDT", kinema::testing::BuildSiv(strange));
  EXPECT_NE(limits.out.find("interval 0 is outside 1..60"), std::string::npos) << limits.out;
  EXPECT_NE(limits.out.find("does not fit the player's 15,000-byte buffer"), std::string::npos) << limits.out;
  EXPECT_NE(limits.out.find("playback ends at frame 1 of 3: the file is shorter than its header says"), std::string::npos) << limits.out;

  // A film longer than the player's 16-bit frame counter: the file holds
  // every frame (sparse), and the verdict names where playback ends.
  for (const uint32_t count : {32768u, 32769u}) {
    kinema::testing::FilmSpec longFilm = recipe;
    longFilm.frameCount = count;
    const std::string name = "LONG" + std::to_string(count) + ".VDT";
    kinema::testing::WriteFile(dir / name, kinema::testing::BuildSiv(longFilm));
    // Lengthens the file by 30,720 bytes (128 * 120 * 2) for each frame the header claims, on top
    // of the one frame built. That is about 1 GB, which takes little disk space where the file
    // system keeps holes; elsewhere this step is costly.
    fs::resize_file(dir / name, fs::file_size(dir / name) + uint64_t{count} * 30720);
    RunResult capped = RunTool({"info", dir / name});
    // The two counts lie on either side of the limit: 32,768 frames still play whole, while one
    // more cuts playback after frame 32,767.
    if (count == 32768) {
      EXPECT_NE(capped.out.find("player    plays it"), std::string::npos) << capped.out;
    } else {
      EXPECT_NE(capped.out.find("player    opens it, but cannot play it whole\n  limits    playback ends after "
                                "frame 32,767 of 32,769 frames: the player counts frames in 16 bits (32,768 at most)"),
                std::string::npos)
          << capped.out;
    }
  }

  kinema::testing::FilmSpec small = recipe;
  // Matches the pictures below it: 1 x 500 pixels of 2 bytes are 1,000 bytes, so the film agrees
  // with itself and its size is the thing refused.
  small.videoBytes = 1000;
  small.poster = kinema::testing::SolidPicture(1, 500, 0x1234);
  small.frames = {kinema::testing::SolidPicture(1, 500, 0xF800), kinema::testing::SolidPicture(1, 500, 0x07C0)};
  RunResult smallInfo = info("P.VDT", kinema::testing::BuildSiv(small));
  EXPECT_NE(smallInfo.out.find("gives pictures of 1,000 bytes; VDT pictures are 128 x 120"), std::string::npos)
      << smallInfo.out;
  // The player refuses a SiV picture below 128 x 120, and so do the tools
  // that read pictures.
  RunResult smallExport = RunTool({"export", dir / "P.VDT", dir / "p"});
  EXPECT_EQ(smallExport.exitCode, 1);
  EXPECT_NE(smallExport.err.find("the player refuses this film: its header gives pictures of 1,000 bytes"),
            std::string::npos)
      << smallExport.err;
  EXPECT_NE(smallExport.err.find("このファイルはVDT形式ではありません."), std::string::npos) << smallExport.err;
  // The refusal has to come before the output directory is made.
  EXPECT_FALSE(fs::exists(dir / "p"));

  // A film of another family under a .VDT name: info fails but still quotes what the player would
  // say.
  RunResult wrongMagic = info("S.VDT", kinema::testing::BuildSjv(recipe));
  EXPECT_EQ(wrongMagic.exitCode, 1);
  EXPECT_NE(wrongMagic.err.find("not a VDT film"), std::string::npos) << wrongMagic.err;
  EXPECT_NE(wrongMagic.err.find("このファイルはVDT形式ではありません."), std::string::npos) << wrongMagic.err;

  Bytes truncated = kinema::testing::BuildSiv(recipe);
  truncated.resize(100);
  RunResult cut = info("T.VDT", truncated);
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("ends inside its VDT header"), std::string::npos) << cut.err;
}

TEST(FilmTools, RefusalsAreClearAndLeaveNothingBehind) {
  TempDir dir;
  fs::create_directories(dir / "in");
  ASSERT_TRUE(film::WritePng(dir / "in/p-000000.png", TestPicture(128, 120, 0)));
  ASSERT_TRUE(film::WritePng(dir / "in/p-000001.png", TestPicture(128, 120, 1)));
  kinema::testing::WriteText(dir / "in/garbage.mp4", "this is no video");
  const std::string pictures = dir / "in/p-%06d.png";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The sound limits are passed by small margins of real sizes: ADPCM at interval 15 needs 15600 *
  // 15 / 60 / 2 = 1,950 bytes a frame against 1,934, and pcm44 at interval 6 needs 4410 * 4 =
  // 17,640 against 15,000.
  const Case cases[] = {
      {{"encode", dir / "in/missing.mp4", "-o", dir / "X.VDT"}, "missing.mp4: cannot read"},
      {{"encode", dir / "in/garbage.mp4", "-o", dir / "X.VDT"}, "garbage.mp4: cannot read"},
      {{"encode", pictures, "-o", dir / "X.SVD", "--size", "256x256"}, "does not fit the player"},
      {{"encode", pictures, "-o", dir / "X.SVD", "--size", "160x100"}, "height must be 120 or a multiple of 16"},
      {{"encode", pictures, "-o", dir / "X.VDT", "--size", "160x120"}, "VDT pictures are always 128 x 120"},
      {{"encode", pictures, "-o", dir / "X.VDT", "--sound", "adpcm", "--interval", "15"}, "the player holds at most 1,934"},
      {{"encode", pictures, "-o", dir / "X.V16", "--sound", "pcm44", "--interval", "6"}, "the player holds at most 15,000"},
      {{"encode", pictures, "-o", dir / "X.AVI"}, "must end in .VDT, .V16, .VPK, .SVD or .SVX"},
      {{"encode", pictures, "-o", dir / "X.VPK", "--poster", "7"}, "--poster 7: the film has frames 0-1"},
      {{"export", dir / "in/p-000000.png", dir / "out"}, "not a film"},
  };
  for (const Case& c : cases) {
    RunResult result = RunTool(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Checked after each case in the same directory, so a leftover is blamed on the case that made
    // it.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in"})) << c.message;
  }
  // The refusals below need a real film of two frames: one asks for frames it lacks, the other
  // would overwrite it. The last listing shows that the film is still there and that no "out" was
  // made.
  ASSERT_EQ(RunTool({"encode", pictures, "-o", dir / "F.VPK"}).exitCode, 0);
  RunResult range = RunTool({"export", dir / "F.VPK", dir / "out", "--frames", "1-5"});
  EXPECT_EQ(range.exitCode, 1);
  EXPECT_NE(range.err.find("frames 1-5 are not in the film (it has frames 0-1)"), std::string::npos) << range.err;
  RunResult again = RunTool({"encode", pictures, "-o", dir / "F.VPK"});
  EXPECT_NE(again.err.find("exists (use --overwrite to replace it)"), std::string::npos) << again.err;
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"F.VPK", "in"}));
}

TEST(FilmTools, VpkFramesFitThePlayersReadBufferAndDecodeExactly) {
  TempDir dir;
  // Three pictures: a gradient, the same moved one pixel, and one whose every
  // pixel differs from all that a code could copy (it would take 30,721
  // bytes, one more than the player reads).
  std::vector<std::vector<uint16_t>> pictures(3, std::vector<uint16_t>(15360));
  for (int p = 0; p < 15360; ++p) {
    // Steps of 4 pixels and 4 lines keep both values within five bits: 127 / 4 = 31 and 119 / 4 =
    // 29.
    pictures[0][static_cast<size_t>(p)] = static_cast<uint16_t>(((p % 128) / 4) << 11 | ((p / 128) / 4) << 6);
    pictures[1][static_cast<size_t>(p)] = static_cast<uint16_t>((((p + 1) % 128) / 4) << 11 | ((p / 128) / 4) << 6);
    // The values pass 16 bits and wrap to 0 at p = 12,768, but stay distinct, as 15,360 pixels are
    // fewer than the 32,768 values with a clear lowest bit.
    pictures[2][static_cast<size_t>(p)] = static_cast<uint16_t>((p + 20000) << 1);
  }
  FilmLayout layout;
  layout.kind = kVpk;
  layout.audioBytes = 0;
  FilmWriter writer;
  Status done = writer.Begin(dir / "W.VPK", layout);
  ASSERT_TRUE(done.ok()) << done.error().message();
  for (const auto& picture : pictures) {
    done = writer.AddFrame(picture, {});
    ASSERT_TRUE(done.ok()) << done.error().message();
  }
  done = writer.Finish();
  ASSERT_TRUE(done.ok()) << done.error().message();
  // Just the third picture is too big as it stands, by one byte, so the writer may change that one
  // and no other. The loop below then allows it a single wrong pixel.
  EXPECT_EQ(writer.framesAltered(), 1u);
  FilmReader reader;
  done = reader.Open(dir / "W.VPK");
  ASSERT_TRUE(done.ok()) << done.error().message();
  EXPECT_LE(*std::max_element(reader.header().frameSizes.begin(), reader.header().frameSizes.end()), 30720);
  for (uint32_t frame : {0u, 1u, 2u, 1u}) {  // going back decodes again from frame 0
    std::vector<uint8_t> screen;
    done = reader.Picture(frame, screen);
    ASSERT_TRUE(done.ok()) << done.error().message();
    int wrong = 0;
    for (size_t p = 0; p < 15360; ++p) {
      const uint16_t file = pictures[frame][p];
      // The screen has the file's three 5-bit fields in another order: 0xF800 in the file becomes
      // 0x03E0, 0x07C0 becomes 0x7C00 and 0x003E becomes 0x001F. The file's lowest bit is dropped.
      const uint16_t expected = static_cast<uint16_t>((file & 0x07C0) << 4 | (file & 0xF800) >> 6 | (file & 0x003E) >> 1);
      // Puts the pixel together from two bytes, low byte first, and counts it when it differs.
      wrong += (screen[2 * p] | screen[2 * p + 1] << 8) != expected;
    }
    EXPECT_EQ(wrong, frame == 2 ? 1 : 0) << "frame " << frame;
  }
}

TEST(FilmTools, PicturesOfAnotherShapeArePaddedOrCropped) {
  // A white 16:9 picture in a film shown 4:3: black bars above and below
  // (pad), or the whole picture white (crop).
  TempDir dir;
  ASSERT_TRUE(film::WritePng(dir / "wide.png", testing::PlainPicture(320, 180, 0xFF)));
  struct Case {
    const char* fit;
    uint8_t top, middle;
  };
  for (Case c : {Case{"pad", 0x00, 0xFF}, Case{"crop", 0xFF, 0xFF}, Case{"stretch", 0xFF, 0xFF}}) {
    const std::string film = dir / (std::string(c.fit) + ".VDT");
    RunResult encoded = RunTool({"encode", dir / "wide.png", "-o", film, "--fit", c.fit, "-q"});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    ASSERT_EQ(RunTool({"export", film, dir / c.fit, "-q"}).exitCode, 0);
    film::RgbImage back;
    ASSERT_TRUE(film::ReadPng(dir / (std::string(c.fit) + "/frame-000000.png"), back));
    EXPECT_EQ(back.rgb[3 * 128 * 5], c.top) << c.fit;             // line 5
    EXPECT_EQ(back.rgb[3 * (128 * 60 + 64)], c.middle) << c.fit;  // the centre
  }
}

TEST(FilmTools, FilmsChangeKindWithoutLoss) {
  TempDir dir;
  fs::create_directories(dir / "in");
  for (int i = 0; i < 3; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "in/f-%06d.png", i);
    ASSERT_TRUE(film::WritePng(dir / name, TestPicture(128, 120, i)));
  }
  // Sound for three pictures at interval 2: 15600 * 2 / 60 = 520 samples each here, and 44100 * 2
  // / 60 = 1470 pairs each for the music.
  WriteWavFile(dir / "voice.wav", 15600, 1, TestSound(15600, 1, 3 * 520));
  WriteWavFile(dir / "music.wav", 44100, 2, TestSound(44100, 2, 3 * 1470));
  struct Case {
    // Options for the first encode alone. The second gets none of them, so sound, rate, comment
    // and poster have to come out of the film it reads.
    std::vector<std::string> first;
    const char *from, *to;
  };
  const Case cases[] = {
      {{"--audio", dir / "voice.wav", "--interval", "2"}, "A.VDT", "B.VPK"},  // ADPCM codes found again
      {{"--audio", dir / "music.wav", "--sound", "pcm44", "--interval", "2"}, "C.V16", "D.SVX"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"encode", dir / "in/f-%06d.png", "-o", dir / c.from, "-q", "--poster", "2",
                                     "--comment", "元の題"};
    args.insert(args.end(), c.first.begin(), c.first.end());
    ASSERT_EQ(RunTool(args).exitCode, 0) << c.from;
    RunResult changed = RunTool({"encode", dir / c.from, "-o", dir / c.to, "-q"});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    // The export directories are named by the film's first letter, so the films of all cases need
    // different ones: A to D share this directory.
    ASSERT_EQ(RunTool({"export", dir / c.from, dir / ("out-" + std::string(c.from, 1)), "-q"}).exitCode, 0);
    ASSERT_EQ(RunTool({"export", dir / c.to, dir / ("out-" + std::string(c.to, 1)), "-q"}).exitCode, 0);
    for (const char* name : {"frame-000000.png", "frame-000002.png", "sound.wav"}) {
      EXPECT_EQ(kinema::testing::ReadFile(dir / ("out-" + std::string(c.from, 1) + "/" + name)),
                kinema::testing::ReadFile(dir / ("out-" + std::string(c.to, 1) + "/" + name)))
          << c.from << " to " << c.to << ": " << name;
    }
    RunResult info = RunTool({"info", "--json", dir / c.to});
    EXPECT_NE(info.out.find("\"rate\": \"30\""), std::string::npos) << "the film's own rate: " << info.out;
    EXPECT_NE(info.out.find("\"comment\": \"元の題\""), std::string::npos) << "its own comment: " << info.out;
    FilmReader from, to;
    std::vector<uint8_t> fromPoster, toPoster, third;
    Status read = from.Open(dir / c.from);
    // Each step runs only if the one before it succeeded, so the assertion after the chain reports
    // the first error.
    if (read) read = to.Open(dir / c.to);
    ASSERT_TRUE(read.ok()) << read.error().message();
    read = from.Poster(fromPoster);
    if (read) read = to.Poster(toPoster);
    if (read) read = to.Picture(2, third);
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(toPoster, fromPoster) << "its own poster";
    // The first encode chose frame 2 as poster, so the new film's poster must equal its own frame
    // 2 too, not merely the old film's poster.
    EXPECT_EQ(toPoster, third);
  }
}

// Damages a good film in 40 ways and reads whatever can still be read. Errors are an allowed
// outcome; what must hold is that the reader comes back from each call and that a picture it does
// hand out is whole.
TEST(FilmTools, CutAndCorruptedFilmsAreReadWithoutHarm) {
  TempDir dir;
  kinema::testing::FilmSpec recipe;
  recipe.audioBytes = 130;
  for (int i = 0; i < 3; ++i) {
    recipe.frames.push_back(kinema::testing::LiteralVpkStream(kinema::testing::NumberedPicture(128, 120, i)));
    recipe.audio.push_back(Bytes(130, static_cast<uint8_t>(0x17 * i)));
  }
  const Bytes whole = kinema::testing::BuildVpk(recipe);
  // A fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    Bytes bytes = whole;
    if (round % 2 == 0) {
      // Even rounds cut the film to between 0 bytes and one less than its full length; odd rounds
      // keep the length and overwrite up to 8 places.
      bytes.resize(random() % whole.size());
    } else {
      for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    kinema::testing::WriteFile(dir / "X.VPK", bytes);
    FilmReader reader;
    const Status read = reader.Open(dir / "X.VPK");
    // Called before the result of Open is looked at, so the verdict must also cope with a reader
    // whose film did not open.
    reader.Verdict();
    if (!read) continue;
    std::vector<uint8_t> screen, sound;
    std::vector<int16_t> samples;
    SoundDecoder decoder(reader.header());
    for (uint32_t frame = 0; frame < FramesPresent(reader.header()); ++frame) {
      if (reader.Picture(frame, screen)) {
        // 128 x 120 pixels of 2 bytes: a damaged frame may fail, but may not give a short or
        // overlong picture.
        EXPECT_EQ(screen.size(), 30720u);
      }
      // One decoder takes the frames in order, and a frame whose sound cannot be read is left out,
      // so it must also cope with damaged codes and gaps.
      if (reader.SoundBytes(frame, sound)) decoder.Decode(sound, samples);
    }
  }
}

}  // namespace
}  // namespace kinema::tools
