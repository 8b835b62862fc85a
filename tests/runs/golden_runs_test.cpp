// Whole runs pinned by their digests: every film kind, zoom, aspect, grid,
// A-B repeat, seeks, volume and the accelerator and board kinds, each played
// through build/kinema with the fast clock. The digests of the trace, the
// screen captures, the WAV and the console were recorded from the player as
// it stands; a change that moves code without changing behaviour keeps every
// one of them. A digest that changes on purpose is recorded again, with the
// reason in the commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/digest.h"
#include "support/films.h"
#include "support/run.h"

namespace kinema::testing {
namespace {

Bytes Tone(size_t count, int seed) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((i * 37 + static_cast<size_t>(seed) * 11) ^ (i >> 3));
  return out;
}

FilmSpec Pictures(int frames, int width, int height, uint32_t audioBytes, uint32_t audioFormat) {
  FilmSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.audioBytes = audioBytes;
  spec.audioFormat = audioFormat;
  const int w = height == 0 ? 192 : width, h = height == 0 ? 128 : height;
  for (int n = 0; n < frames; ++n) {
    spec.frames.push_back(NumberedPicture(w, h, n + 33));
    if (audioBytes != 0) spec.audio.push_back(Tone(audioBytes, n));
  }
  return spec;
}

struct GoldenCase {
  const char* name;
  const char* film;  // file name; its extension gives the kind
  std::vector<std::string> args;
  const char* keys;
  const char* machine;  // KINEMA_MACHINE, or "" for the default
  const char* digest;   // trace / captures / wav / console
};

Bytes BuildFilm(const std::string& name) {
  if (name == "SILENT.VDT") return BuildSiv(Pictures(12, 128, 120, 0, 4));
  if (name == "ADPCM.V16") return BuildSiv(Pictures(10, 128, 120, 1000, 4));
  if (name == "BANDS.VPK") {
    FilmSpec spec = Pictures(14, 128, 120, 600, 4);
    for (Bytes& frame : spec.frames) frame = LiteralVpkStream(frame);
    return BuildVpk(spec);
  }
  if (name == "WIDE.SVD") return BuildSjv(Pictures(8, 160, 96, 4 * 2940, 513));
  if (name == "FIXED.SVX") return BuildSjv(Pictures(8, 0, 0, 4 * 2205, 512));
  return {};
}

const std::vector<GoldenCase>& Cases() {
  static const std::vector<GoldenCase> cases = {
      {"silent_vdt_plays_through", "SILENT.VDT", {}, "100ms:RETURN", "",
       "0 523569e4c5f340b0 13:835fdfedbeacf911 52cf4ad6133e4ab6 5259ad2600f10fce"},
      {"silent_vdt_repeat_seeks_zoom", "SILENT.VDT", {"/R", "/X4", "/L"},
       "100ms:SPACE 300ms:LEFT 400ms:KP8 500ms:UP 600ms:DOWN 700ms:DOWN 900ms:ESC", "",
       "0 dcadbe63c3e740b2 12:412e6d207cc8a155 52cf4ad6133e4ab6 5259ad2600f10fce"},
      {"adpcm_v16_aspect_ab_volume", "ADPCM.V16", {"/A", "/SA2", "/SB6", "/V9", "/R"},
       "100ms:RETURN 400ms:ROLLDOWN 500ms:ROLLUP 700ms:KPDOT 900ms:KPDOT 1500ms:ESC", "",
       "0 633ffdbb0982fcd0 10:966f027c049620cd fb9fcedc69f66fc6 341b29f0f1aa0ba7"},
      {"adpcm_v16_pause_grid", "ADPCM.V16", {"/X9"},
       "100ms:UP 150ms:RETURN 300ms:SPACE 400ms:SPACE 450ms:KP1 500ms:KP9 600ms:KP5 700ms:KP3", "",
       "0 191860080b23c7c7 11:9a82522021c3e6a9 eff243c1a7137266 341b29f0f1aa0ba7"},
      {"vpk_seeks_points_grid_noblt", "BANDS.VPK", {"/B-", "/R"},
       "100ms:RIGHT 120ms:KP8 140ms:KP8 160ms:LEFT 200ms:RETURN 400ms:KP0 600ms:KPCOMMA 650ms:KPDOT 700ms:KP7 "
       "800ms:LEFT 900ms:KP4 1200ms:ESC",
       "", "0 94981bafca4203ed 14:bd55286e11feb55d 8048e91c5bc935e1 ed2597342282a249"},
      {"vpk_start_frame_tick_paced", "BANDS.VPK", {"/F5", "/P0", "/K", "/X4", "/A"}, "", "",
       "0 4020f30c6ef069d2 10:bd5d6531ecf5840d 359a0c3b27664dfe ed2597342282a249"},
      {"svd_pcm44_480_lines_echo_board", "WIDE.SVD", {"/M1", "/X4"}, "100ms:RETURN 300ms:UP",
       "accel=echo,base=2,vram=2,irq=3", "0 49232491341903cd 9:de631cbeaf078e19 686641e1a5da68af 67d56163bf2f9d42"},
      {"svx_pcm33_fixed_size_id_board", "FIXED.SVX", {"/K", "/V3"}, "200ms:KP5 300ms:KP8",
       "accel=id,base=4,vram=4,irq=10,clock=8", "0 75beaa85d3baefe4 8:755e7a1e35681a45 9788a4ccaa949691 3c416aa17c80c318"},
      {"vpk_lowport_boards", "BANDS.VPK", {"/K", "/X9", "/L-"}, "", "accel=lowport,base=6,opna=1,irq=13",
       "0 a4c6eec2fe54fd8c 15:1e75eb6ccd8095b9 e1ab9a2a9fe843e6 ed2597342282a249"},
      {"vpk_echo98", "BANDS.VPK", {"/K", "/P0"}, "", "accel=echo98,vram=1",
       "0 16d3b365cd5b49af 15:a53f41172a08eef9 359a0c3b27664dfe ed2597342282a249"},
      {"header_report", "BANDS.VPK", {"/I"}, "", "",
       "0 cbf29ce484222325 0:cbf29ce484222325 359a0c3b27664dfe 97e58ecc15a7ad0f"},
      {"display_test_mode", "SILENT.VDT", {"/test"}, "200ms:SPACE 400ms:SPACE 600ms:ESC", "",
       "0 81ac8960cb1923ed 1:80c52330dd95394d 359a0c3b27664dfe 9511e93068247189"},
  };
  return cases;
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

// The run's digests: exit code, trace (when traced), captures, WAV and console.
struct RunDigests {
  std::string exitAndTrace;
  std::string rest;
  std::string err;
};

RunDigests RunCase(const GoldenCase& c, bool traced) {
  TempDir dir;
  WriteFile(dir / c.film, BuildFilm(c.film));
  std::map<std::string, std::string> env = {{"KINEMA_CLOCK", "fast"},
                                            {"KINEMA_CAPTURE", dir / "captures"},
                                            {"KINEMA_AUDIO", "wav:" + (dir / "sound.wav")},
                                            {"KINEMA_INI", dir / "none.ini"}};
  if (traced) env["KINEMA_TRACE"] = dir / "trace.txt";
  if (*c.keys != '\0') env["KINEMA_KEYS"] = c.keys;
  if (*c.machine != '\0') env["KINEMA_MACHINE"] = c.machine;
  std::vector<std::string> args = c.args;
  args.push_back(dir / c.film);
  RunResult result = RunPlayer(args, env);

  uint64_t captures = 0xCBF29CE484222325ull;
  int captureCount = 0;
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%06d.png", i);
    const std::string path = dir / "captures" + name;
    if (!std::filesystem::exists(path)) break;
    captures = FileDigest(path, captures);  // the pictures, not how the PNG coded them
    ++captureCount;
  }
  const std::string wavPath = dir / "sound.wav";
  const Bytes wav = std::filesystem::exists(wavPath) ? ReadFile(wavPath) : Bytes{};
  // The console names the film by its path in the scratch directory.
  std::string console = result.out;
  for (size_t at; (at = console.find(dir.path())) != std::string::npos;) console.replace(at, dir.path().size(), "DIR");
  RunDigests digests;
  digests.exitAndTrace = std::to_string(result.exitCode);
  if (traced) digests.exitAndTrace += " " + Hex(Fnv1a(ReadFile(dir / "trace.txt")));
  digests.rest = std::to_string(captureCount) + ":" + Hex(captures) + " " + Hex(Fnv1a(wav)) + " " + Hex(Fnv1a(console));
  digests.err = result.err;
  return digests;
}

TEST_P(GoldenRun, DigestsOfTraceScreensSoundAndConsoleStayTheSame) {
  const GoldenCase& c = GetParam();
  const RunDigests run = RunCase(c, true);
  EXPECT_EQ(run.exitAndTrace + " " + run.rest, c.digest) << c.name << "\nstderr: " << run.err;
}

// The machine takes other paths while nothing is traced (a handler's bytes
// in one call); what is seen and heard is the same.
TEST_P(GoldenRun, UntracedTheScreensSoundAndConsoleAreTheSame) {
  const GoldenCase& c = GetParam();
  const RunDigests run = RunCase(c, false);
  // The recorded digest less its trace: "EXIT TRACE REST" gives "EXIT REST".
  const std::string digest = c.digest;
  const size_t exitEnd = digest.find(' ');
  const size_t traceEnd = digest.find(' ', exitEnd + 1);
  EXPECT_EQ(run.exitAndTrace + " " + run.rest, digest.substr(0, exitEnd) + digest.substr(traceEnd))
      << c.name << "\nstderr: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Films, GoldenRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinema::testing
