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

#include <filesystem>
#include <string>
#include <vector>

#include "support/digest.h"
#include "support/films.h"
#include "support/run.h"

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

// A file's digest, or a directory's: each name it holds and its bytes.
uint64_t DigestOf(const std::string& path) {
  if (!fs::is_directory(path)) return fs::exists(path) ? Fnv1a(ReadFile(path)) : 0;
  uint64_t hash = kFnv1aStart;
  for (const std::string& name : Listing(path)) hash = Fnv1a(ReadFile(path + "/" + name), Fnv1a(name, hash));
  return hash;
}

struct ToolCase {
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // files and directories the run writes, in the scratch directory
  const char* digest;                // exit code, standard output, standard error, each output
};

// In order: the encodes take what the exports before them wrote.
const std::vector<ToolCase>& Cases() {
  static const std::vector<ToolCase> cases = {
      {{"info", "ADPCM.VDT", "PCM44.V16", "PCM33.SVD", "SILENT.SVX", "BANDS.VPK"}, {}, "0 b69cf517ce16d8f6 cbf29ce484222325"},
      {{"info", "--json", "ADPCM.VDT", "PCM44.V16", "PCM33.SVD", "SILENT.SVX", "BANDS.VPK"}, {}, "0 20670fb809823233 cbf29ce484222325"},
      {{"info", "--json", "BANDS.VPK"}, {}, "0 d4fa95da26656a49 cbf29ce484222325"},
      {{"info", "MISSING.VDT"}, {}, "1 cbf29ce484222325 a1195cae449ff21a"},
      {{"export", "ADPCM.VDT", "adpcm"}, {"adpcm"}, "0 cbf29ce484222325 e29d428bf897f555 5a434b7a17296303"},
      {{"export", "PCM44.V16", "pcm44", "--scale", "2", "--aspect"}, {"pcm44"}, "0 cbf29ce484222325 dc79f54536701642 d42471bd3c69a328"},
      {{"export", "PCM33.SVD", "pcm33/", "--frames", "1-2"}, {"pcm33"}, "0 cbf29ce484222325 650de85c06e8f0b5 89e23e21cdf6395b"},
      {{"export", "SILENT.SVX", "silent"}, {"silent"}, "0 cbf29ce484222325 827cfcc548c83620 e4ed97963dd9f735"},
      {{"export", "BANDS.VPK", "bands", "--from", "1"}, {"bands"}, "0 cbf29ce484222325 bb49b5e7fcb6d069 aa473ed3e581ba9a"},
      {{"export", "ADPCM.VDT", "adpcm.wav"}, {"adpcm.wav"}, "0 cbf29ce484222325 c3d0d83847f9d131 2e649afd48cb64fe"},
      {{"export", "PCM33.SVD", "pcm33.wav", "-q"}, {"pcm33.wav"}, "0 cbf29ce484222325 cbf29ce484222325 d37dab5d773ef1d9"},
      {{"export", "BANDS.VPK", "bands.mkv"}, {}, "0 cbf29ce484222325 b4792b4f249b7820"},
      {{"export", "PCM44.V16", "pcm44.nut", "--rate", "film"}, {"pcm44.nut"}, "0 cbf29ce484222325 f471b20f92c9529a d80073131005b032"},
      {{"export", "PCM33.SVD", "pcm33.avi", "--scale", "3"}, {"pcm33.avi"}, "0 cbf29ce484222325 7f5db9a04d8b61dc 18e58acc56b52d77"},
      {{"export", "SILENT.SVX", "silent.gif", "--aspect"}, {"silent.gif"}, "0 cbf29ce484222325 318fd17c26fdde95 8c0098e81cf6a2e3"},
      {{"export", "SILENT.SVX", "silent.wav"}, {}, "1 cbf29ce484222325 a4d799a01db02130"},
      {{"export", "BANDS.VPK", "x", "--frames", "2-9"}, {}, "1 cbf29ce484222325 e5f982831cf62248"},
      {{"export", "BANDS.VPK", "x", "--frames", "two"}, {}, "2 cbf29ce484222325 9c86ce8767cbf0dd"},
      {{"export", "BANDS.VPK", "adpcm"}, {}, "1 cbf29ce484222325 ab2b4c3e556fa87d"},
      {{"thumbnail", "BANDS.VPK", "bands.png"}, {"bands.png"}, "0 cbf29ce484222325 cbf29ce484222325 b24b9e978b1dcc9b"},
      {{"thumbnail", "PCM33.SVD", "pcm33.png", "--size", "20", "--frame", "2"}, {"pcm33.png"}, "0 cbf29ce484222325 cbf29ce484222325 9d52dbfa1df24498"},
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
      {{"export", "PCM44.V16", "-", "--format", "nut", "--frames", "0-1"}, {}, "0 a5e345a000a0830b 7eedfb0a1d802c54"},
      {{"export", "PCM44.V16", "-", "--format", "mp4"}, {}, "2 cbf29ce484222325 b8f7d3efcb76c31d"},
      {{"export", "PCM44.V16", "-"}, {}, "2 cbf29ce484222325 884716fd4cbc509a"},
      {{"export", "PCM44.V16", "p.mkv", "--format", "mkv"}, {}, "2 cbf29ce484222325 32944d7941cd857f"},
      {{"frobnicate", "ADPCM.VDT"}, {}, "2 cbf29ce484222325 ba7d768ad4f65f95"},
      {{"--help"}, {}, "0 9f2ebdf63e2c88aa cbf29ce484222325"},
      {{"--version"}, {}, "0 2a73bcf5610ce72a cbf29ce484222325"},
      {{"info", "--help"}, {}, "0 39ae07f4ce8e36ee cbf29ce484222325"},
      {{"export", "--help"}, {}, "0 ad61271ab35a3a64 cbf29ce484222325"},
      {{"encode", "--help"}, {}, "0 3fcf10b6db347bb2 cbf29ce484222325"},
      {{"thumbnail", "--help"}, {}, "0 934c7e89bfb79baa cbf29ce484222325"},
      {{"export", "ADPCM.VDT"}, {}, "2 cbf29ce484222325 12a0903a97d5a2ca"},
      {{}, {}, "2 cbf29ce484222325 8d24e899ed5597a2"},
  };
  return cases;
}

TEST(ToolOutputsGolden, DigestsOfEveryRunStayTheSame) {
  TempDir dir;
  WriteFilms(dir);
  for (const ToolCase& c : Cases()) {
    const RunResult result = kinema::testing::Run(KINEMA_TOOL_BINARY, c.args, {}, dir.path());
    std::string digest = std::to_string(result.exitCode) + " " + Hex(Fnv1a(WithoutBinaryPath(result.out))) + " " +
                         Hex(Fnv1a(WithoutBinaryPath(result.err)));
    for (const std::string& output : c.outputs) digest += " " + Hex(DigestOf(dir / output));
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    EXPECT_EQ(digest, c.digest) << "kinema-tool" << command << "\nstdout: " << result.out << "\nstderr: " << result.err;
  }
}

}  // namespace
}  // namespace kinema::testing
