// kinema-tool's runs pinned by their digests: info (text and JSON), export
// to PNG directories, WAV and the video containers whose bytes do not change
// from run to run, thumbnail, encode from a film and from exported pictures
// with sound, and a few refusals, over films of every kind and sound. The
// digests of the exit code, standard output, standard error and every file
// written were recorded from the tools as they stand; a change that moves
// code without changing behaviour keeps every one of them. A digest that
// changes on purpose is recorded again, with the reason in the commit.
// (The bytes of .mkv, .mp4, .mov and .webm files are left out: their muxers
// stamp every file anew.)
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "film/png_file.h"

#include "support/digest.h"
#include "support/films.h"
#include "support/pictures.h"
#include "support/run.h"
#include "support/wav_files.h"

namespace kinema::testing {
namespace {

namespace fs = std::filesystem;

Bytes Tone(size_t count, int seed) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((i * 29 + static_cast<size_t>(seed) * 7) ^ (i >> 2));
  return out;
}

FilmSpec Pictures(int frames, int width, int height, uint32_t audioBytes, uint32_t audioFormat) {
  FilmSpec spec;
  spec.comment = "GOLDEN";
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.audioBytes = audioBytes;
  spec.audioFormat = audioFormat;
  for (int n = 0; n < frames; ++n) {
    spec.frames.push_back(NumberedPicture(width, height, n + 5));
    if (audioBytes != 0) spec.audio.push_back(Tone(audioBytes, n));
  }
  return spec;
}

void WriteFilms(const TempDir& dir) {
  WriteFile(dir / "ADPCM.VDT", BuildSiv(Pictures(4, 128, 120, 520, 4)));
  WriteFile(dir / "PCM44.V16", BuildSiv(Pictures(3, 128, 120, 2940 * 4, 513)));
  WriteFile(dir / "PCM33.SVD", BuildSjv(Pictures(3, 32, 32, 2205 * 4, 512)));
  WriteFile(dir / "SILENT.SVX", BuildSjv(Pictures(3, 48, 16, 0, 4)));
  FilmSpec vpk = Pictures(4, 128, 120, 520, 4);
  for (Bytes& frame : vpk.frames) frame = LiteralVpkStream(frame);
  WriteFile(dir / "BANDS.VPK", BuildVpk(vpk));
}

// The program names itself by the path it was run as ("Usage: PATH ..."):
// the digests are of the text with that path said as "kinema-tool", so they
// hold in any build folder.
std::string WithoutBinaryPath(std::string text) {
  const std::string path = KINEMA_TOOL_BINARY;
  for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
    text.replace(at, path.size(), "kinema-tool");
  }
  return text;
}

// A file's digest, or a directory's: each name it holds and its bytes (a
// PNG's pixels: FileDigest).
uint64_t DigestOf(const std::string& path) {
  if (!fs::is_directory(path)) return fs::exists(path) ? FileDigest(path) : 0;
  uint64_t hash = kFnv1aStart;
  for (const std::string& name : Listing(path)) hash = FileDigest(path + "/" + name, Fnv1a(name, hash));
  return hash;
}

struct ToolCase {
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // files and directories the run writes, in the scratch directory
  const char* digest;                // exit code, standard output, standard error, each output
};

// Runs the case in `dir` and expects the digest of all it gave.
void ExpectDigestOfRun(const ToolCase& c, const TempDir& dir) {
  const RunResult result = kinema::testing::Run(KINEMA_TOOL_BINARY, c.args, {}, dir.path());
  std::string digest = std::to_string(result.exitCode) + " " + Hex(Fnv1a(WithoutBinaryPath(result.out))) + " " +
                       Hex(Fnv1a(WithoutBinaryPath(result.err)));
  for (const std::string& output : c.outputs) digest += " " + Hex(DigestOf(dir / output));
  std::string command;
  for (const std::string& arg : c.args) command += " " + arg;
  EXPECT_EQ(digest, c.digest) << "kinema-tool" << command << "\nstdout: " << result.out << "\nstderr: " << result.err;
}

// In order: the encodes take what the exports before them wrote.
const std::vector<ToolCase>& Cases() {
  static const std::vector<ToolCase> cases = {
      {{"info", "ADPCM.VDT", "PCM44.V16", "PCM33.SVD", "SILENT.SVX", "BANDS.VPK"}, {}, "0 b69cf517ce16d8f6 cbf29ce484222325"},
      {{"info", "--json", "ADPCM.VDT", "PCM44.V16", "PCM33.SVD", "SILENT.SVX", "BANDS.VPK"}, {}, "0 20670fb809823233 cbf29ce484222325"},
      {{"info", "--json", "BANDS.VPK"}, {}, "0 d4fa95da26656a49 cbf29ce484222325"},
      {{"info", "MISSING.VDT"}, {}, "1 cbf29ce484222325 a1195cae449ff21a"},
      {{"export", "ADPCM.VDT", "adpcm"}, {"adpcm"}, "0 cbf29ce484222325 e29d428bf897f555 aaa1d9ce1e420437"},
      {{"export", "PCM44.V16", "pcm44", "--scale", "2", "--aspect"}, {"pcm44"}, "0 cbf29ce484222325 dc79f54536701642 556b01d7b6ed0e8c"},
      {{"export", "PCM33.SVD", "pcm33/", "--frames", "1-2"}, {"pcm33"}, "0 cbf29ce484222325 650de85c06e8f0b5 c407945685781ae6"},
      {{"export", "SILENT.SVX", "silent"}, {"silent"}, "0 cbf29ce484222325 827cfcc548c83620 f4a4191ebb5f3692"},
      {{"export", "BANDS.VPK", "bands", "--from", "1"}, {"bands"}, "0 cbf29ce484222325 bb49b5e7fcb6d069 00d88a7e161cf1f6"},
      {{"export", "ADPCM.VDT", "adpcm.wav"}, {"adpcm.wav"}, "0 cbf29ce484222325 c3d0d83847f9d131 2e649afd48cb64fe"},
      {{"export", "PCM33.SVD", "pcm33.wav", "-q"}, {"pcm33.wav"}, "0 cbf29ce484222325 cbf29ce484222325 d37dab5d773ef1d9"},
      {{"export", "BANDS.VPK", "bands.mkv"}, {}, "0 cbf29ce484222325 b4792b4f249b7820"},
      {{"export", "PCM44.V16", "pcm44.nut", "--rate", "film"}, {"pcm44.nut"}, "0 cbf29ce484222325 f471b20f92c9529a c2bf218f0c32d5b3"},
      {{"export", "PCM33.SVD", "pcm33.avi", "--scale", "3"}, {"pcm33.avi"}, "0 cbf29ce484222325 7f5db9a04d8b61dc 01931aa6b5fe438e"},
      {{"export", "SILENT.SVX", "silent.gif", "--aspect"}, {"silent.gif"}, "0 cbf29ce484222325 318fd17c26fdde95 50c0b07e8ea4e778"},
      {{"export", "SILENT.SVX", "silent.wav"}, {}, "1 cbf29ce484222325 a4d799a01db02130"},
      {{"export", "BANDS.VPK", "x", "--frames", "2-9"}, {}, "1 cbf29ce484222325 e5f982831cf62248"},
      {{"export", "BANDS.VPK", "x", "--frames", "two"}, {}, "2 cbf29ce484222325 e88ff3d5d463c973"},
      {{"export", "BANDS.VPK", "adpcm"}, {}, "1 cbf29ce484222325 ab2b4c3e556fa87d"},
      {{"thumbnail", "BANDS.VPK", "bands.png"}, {"bands.png"}, "0 cbf29ce484222325 cbf29ce484222325 c95368eef362005f"},
      {{"thumbnail", "PCM33.SVD", "pcm33.png", "--size", "20", "--frame", "2"}, {"pcm33.png"}, "0 cbf29ce484222325 cbf29ce484222325 0884a308f638275e"},
      {{"encode", "ADPCM.VDT", "-o", "FROM.VPK"}, {"FROM.VPK"}, "0 cbf29ce484222325 53aa2986a6e8a5a3 fc0c984ce9594cc6"},
      {{"encode", "BANDS.VPK", "-o", "FROM.V16", "--sound", "pcm44", "--comment", "ゴールデン"}, {"FROM.V16"}, "0 cbf29ce484222325 311e63495b5eafb8 fec3bbde7378894c"},
      {{"encode", "pcm44/frame-%06d.png", "--audio", "adpcm.wav", "-o", "MADE.SVD", "--size", "160x120", "--fit",
        "crop", "--sound", "pcm33", "--interval", "2"},
       {"MADE.SVD"},
       "0 cbf29ce484222325 1ea1891847bb35e7 a6262910e5f11704"},
      {{"encode", "adpcm/frame-000000.png", "--audio", "pcm33.wav", "-o", "STILL.VDT", "--gain", "-3"}, {"STILL.VDT"}, "0 cbf29ce484222325 ded26591813a21cc 4f1766b7561f4e3e"},
      {{"encode", "adpcm/frame-%06d.png", "-o", "MADE.SVX", "--size", "32x32", "--poster", "9"}, {}, "1 cbf29ce484222325 7ba61355fbd5b320"},
      {{"encode", "adpcm/frame-%06d.png", "-o", "FROM.VPK"}, {}, "1 cbf29ce484222325 8012ca211810a435"},
      {{"encode", "adpcm/frame-%06d.png", "-o", "-"}, {}, "2 cbf29ce484222325 346dee595a2da734"},
      {{"export", "ADPCM.VDT", "-", "--format", "wav"}, {}, "0 2e649afd48cb64fe 867f624d98b77878"},
      {{"export", "PCM44.V16", "-", "--format", "nut", "--frames", "0-1"}, {}, "0 1617f8e03e1e5a14 7eedfb0a1d802c54"},
      {{"export", "PCM44.V16", "-", "--format", "mp4"}, {}, "2 cbf29ce484222325 b8f7d3efcb76c31d"},
      {{"export", "PCM44.V16", "-"}, {}, "2 cbf29ce484222325 884716fd4cbc509a"},
      {{"export", "PCM44.V16", "p.mkv", "--format", "mkv"}, {}, "2 cbf29ce484222325 32944d7941cd857f"},
      {{"frobnicate", "ADPCM.VDT"}, {}, "2 cbf29ce484222325 ba7d768ad4f65f95"},
      {{"--help"}, {}, "0 9f2ebdf63e2c88aa cbf29ce484222325"},
      {{"--version"}, {}, "0 2a73bcf5610ce72a cbf29ce484222325"},
      {{"info", "--help"}, {}, "0 9d832609ac4794ec cbf29ce484222325"},
      {{"export", "--help"}, {}, "0 9b7099631523c633 cbf29ce484222325"},
      {{"encode", "--help"}, {}, "0 70b3975795e6e921 cbf29ce484222325"},
      {{"thumbnail", "--help"}, {}, "0 440559097a70073c cbf29ce484222325"},
      {{"export", "ADPCM.VDT"}, {}, "2 cbf29ce484222325 dbfdbe1aabaee829"},
      {{}, {}, "2 cbf29ce484222325 3d0b26d07d01c0c4"},
  };
  return cases;
}

TEST(ToolOutputsGolden, DigestsOfEveryRunStayTheSame) {
  TempDir dir;
  WriteFilms(dir);
  for (const ToolCase& c : Cases()) {
    ExpectDigestOfRun(c, dir);
  }
}

// Sources for the encodes below: picture sequences of the kinds that stress
// the coders differently (noise nothing can be copied from, one still picture,
// a fractal of fine detail, moving colour bars) and sounds from quiet tones to
// noise beyond what ADPCM holds.
film::RgbImage SourcePicture(const std::string& kind, int width, int height, int n, std::mt19937& random) {
  film::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  if (kind == "noise") {
    image.rgb = RandomBytes(image.rgb.size(), random);
    return image;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (kind == "mandelbrot") {
        const std::complex<double> c(-2.2 + 3.0 * x / width + 0.01 * n, -1.2 + 2.4 * y / height);
        std::complex<double> z = 0;
        int k = 0;
        for (; k < 64 && std::norm(z) < 4; ++k) z = z * z + c;
        p[0] = static_cast<uint8_t>(k * 4);
        p[1] = static_cast<uint8_t>(k * 9);
        p[2] = static_cast<uint8_t>(255 - k * 4);
      } else if (kind == "testsrc") {
        const int bar = ((x + 3 * n) * 8 / width) % 8;
        p[0] = (bar & 1) ? 255 : 0;
        p[1] = (bar & 2) ? 255 : 0;
        p[2] = (bar & 4) ? 255 : 0;
        if (y > height * 3 / 4) p[0] = p[1] = p[2] = static_cast<uint8_t>((x * 255 / width + n * 16) & 0xFF);
      } else {  // still
        p[0] = static_cast<uint8_t>(x * 2);
        p[1] = static_cast<uint8_t>(y * 2);
        p[2] = static_cast<uint8_t>((x ^ y) * 4);
      }
    }
  }
  return image;
}

void WriteSources(const TempDir& dir) {
  std::mt19937 random(1234);
  for (const char* kind : {"noise", "mandelbrot", "testsrc"}) {
    fs::create_directory(dir / kind);
    for (int n = 0; n < 8; ++n) {
      char name[40];
      std::snprintf(name, sizeof name, "/frame-%03d.png", n);
      ASSERT_TRUE(film::WritePng(dir / kind + name, SourcePicture(kind, 160, 120, n, random)));
    }
  }
  ASSERT_TRUE(film::WritePng(dir / "still.png", SourcePicture("still", 200, 150, 0, random)));
  WriteWavFile(dir / "tones.wav", 44100, 2, TestSound(44100, 2, 44100 / 2));
  std::vector<int16_t> loud(15600 * 2 / 3);
  for (int16_t& s : loud) s = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
  WriteWavFile(dir / "noise.wav", 15600, 1, loud);
}

// Encodes of every kind, with and without sound, at several gains.
const std::vector<ToolCase>& EncodeCases() {
  static const std::vector<ToolCase> cases = {
      {{"encode", "noise/frame-%03d.png", "-o", "NOISE.VPK"}, {"NOISE.VPK"}, "0 cbf29ce484222325 cd1d2937a9977aba 0410ac02801c94ac"},
      {{"encode", "noise/frame-%03d.png", "--audio", "noise.wav", "-o", "NOISY.VPK"}, {"NOISY.VPK"}, "0 cbf29ce484222325 9c35cf9ee6b3ae4a b420adea5e157ba9"},
      {{"encode", "noise/frame-%03d.png", "--audio", "tones.wav", "-o", "NOISE.VDT", "--gain", "6"}, {"NOISE.VDT"}, "0 cbf29ce484222325 7b9082faff7aeea5 a634ab94ff507119"},
      {{"encode", "noise/frame-%03d.png", "-o", "NOISE.SVX", "--size", "64x48", "--fit", "stretch"}, {"NOISE.SVX"}, "0 cbf29ce484222325 ee37a76897a9c86c ebcf1f4f9401a112"},
      {{"encode", "still.png", "--audio", "tones.wav", "-o", "STILL.VPK"}, {"STILL.VPK"}, "0 cbf29ce484222325 aff75a9c377257d8 d06e213aced96664"},
      {{"encode", "still.png", "--audio", "noise.wav", "-o", "STILL.VDT", "--gain", "12"}, {"STILL.VDT"}, "0 cbf29ce484222325 16485dbe856897f1 0d83a60e8c60f211"},
      {{"encode", "still.png", "--audio", "noise.wav", "-o", "STILL.V16", "--sound", "pcm44"}, {"STILL.V16"}, "0 cbf29ce484222325 6be84179464355fb 6a11b9d8845359ee"},
      {{"encode", "mandelbrot/frame-%03d.png", "--audio", "tones.wav", "-o", "MANDEL.VPK", "--interval", "2"},
       {"MANDEL.VPK"}, "0 cbf29ce484222325 3bbbb33fc5658189 97de720321f5de84"},
      {{"encode", "mandelbrot/frame-%03d.png", "--audio", "tones.wav", "-o", "MANDEL.V16", "--sound", "pcm44"},
       {"MANDEL.V16"}, "0 cbf29ce484222325 cfc94654d5376af5 33ebc8d29cf5d8a1"},
      {{"encode", "mandelbrot/frame-%03d.png", "--audio", "tones.wav", "-o", "MANDEL.SVD", "--size", "160x120",
        "--sound", "pcm33"},
       {"MANDEL.SVD"}, "0 cbf29ce484222325 dd7b6cd745fa7e94 1ea0d01c9cd98749"},
      {{"encode", "testsrc/frame-%03d.png", "-o", "BARS.VPK", "--fit", "crop"}, {"BARS.VPK"}, "0 cbf29ce484222325 2a72b7f6faf8451b e0fee56cc471954d"},
      {{"encode", "testsrc/frame-%03d.png", "--audio", "noise.wav", "-o", "BARS.SVX", "--size", "96x64"},
       {"BARS.SVX"}, "0 cbf29ce484222325 56d9b1b4d77bb635 2c2d98826075e845"},
      {{"encode", "testsrc/frame-%03d.png", "--audio", "tones.wav", "-o", "BARS.VDT", "--gain", "-6"}, {"BARS.VDT"}, "0 cbf29ce484222325 06ba5e64c81a7041 1aacc0efa161c72a"},
      {{"encode", "testsrc/frame-%03d.png", "--audio", "noise.wav", "-o", "LOUD.VPK", "--gain", "0"}, {"LOUD.VPK"}, "0 cbf29ce484222325 6c1e63cfa11826f4 d46d4a11c908d6ed"},
      {{"encode", "MANDEL.VPK", "-o", "AGAIN.VPK"}, {"AGAIN.VPK"}, "0 cbf29ce484222325 4537a02dd1d00c9c 97de720321f5de84"},
      {{"encode", "MANDEL.VPK", "-o", "AGAIN.VDT", "--max-frames", "5"}, {"AGAIN.VDT"}, "0 cbf29ce484222325 fe59bcf05557fd20 e9a7368784a529d2"},
  };
  return cases;
}

TEST(ToolOutputsGolden, EncodedFilmsStayTheSame) {
  TempDir dir;
  WriteSources(dir);
  for (const ToolCase& c : EncodeCases()) {
    ExpectDigestOfRun(c, dir);
  }
}

}  // namespace
}  // namespace kinema::testing
