// A whole headless playback of a mutated film: the fast clock, and a key
// script that steps the poster, starts, seeks, zooms, pauses and quits.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machine/keyboard_bios.h"
#include "run/player_run.h"

std::vector<kinema::testing::Bytes> kinema::fuzz::Seeds() {
  using namespace kinema::testing;
  FilmSpec spec;
  spec.audioBytes = 64;
  for (int i = 0; i < 4; ++i) spec.frames.push_back(NumberedPicture(128, 120, i));
  FilmSpec pcm = spec;
  pcm.audioFormat = 513;
  pcm.audioBytes = 400;
  FilmSpec vpk = spec;
  vpk.frames.clear();
  for (int i = 0; i < 4; ++i) vpk.frames.push_back(LiteralVpkStream(NumberedPicture(128, 120, i)));
  FilmSpec small = spec;
  small.width = 32;
  small.height = 24;
  small.frames.clear();
  for (int i = 0; i < 4; ++i) small.frames.push_back(NumberedPicture(32, 24, i));
  std::vector<Bytes> seeds;
  auto add = [&](uint8_t kind, uint8_t options, const Bytes& film) {
    Bytes seed = {kind, options};
    seed.insert(seed.end(), film.begin(), film.end());
    seeds.push_back(seed);
  };
  add(0, 0x00, BuildSiv(spec));
  add(1, 0x15, BuildSiv(pcm));
  add(2, 0x02, BuildVpk(vpk));
  add(3, 0x48, BuildSjv(small));
  add(4, 0xA1, BuildSjv(spec));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinema;
  if (size < 2) return 0;
  std::string path = fuzz::WriteInputFile(data + 2, size - 2, fuzz::FilmExtension(data[0]));

  // The second byte picks options.
  static const char* const kOptions[] = {"/A", "/X4", "/L", "/B-", "/P0", "/R", "/M1", "/X9"};
  std::vector<std::string> args = {"KINEMA"};
  for (int bit = 0; bit < 8; ++bit) {
    if (data[1] & (1 << bit)) args.push_back(kOptions[bit]);
  }
  args.push_back(path);
  fuzz::QuietHost host;
  // Poster: forward, back, zoom in and out, start; then seek, mark, loop,
  // zoom, volume, pause, and quit. A wait that nothing could end is stopped:
  // that is the machine's answer, and the run's end.
  (void)run::RunPlayer(machine::MachineConfig{}, host, args, [](machine::Machine& pc) {
    pc.timeLimit = 30'000'000'000;  // films with long frame intervals would take minutes of emulated time
    const uint8_t keys[] = {0x43, 0x43, 0x3B, 0x3A, 0x3D, 0x1C, 0x43, 0x3B, 0x4E, 0x4F, 0x50,
                            0x3A, 0x3A, 0x3D, 0x36, 0x37, 0x47, 0x34, 0x1C, 0x50, 0x00};
    uint64_t time = 50'000'000;
    for (uint8_t key : keys) {
      pc.keyboard().ScheduleKey(time, key);
      time += 150'000'000;
    }
  });
  return 0;
}
