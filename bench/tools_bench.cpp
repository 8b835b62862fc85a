// The film tools against the ffmpeg command line, in the same run:
//  - export of an 1,800-frame VPK film to PNG frames, against ffmpeg writing
//    the same frames from raw video;
//  - encode of those frames to VPK, against the same ffmpeg run;
//  - VPK stream sizes against the raw pictures;
//  - the VPK frame coder on every core against the single-threaded coder
//    ("x_single_thread": how many times as fast);
//  - the VPK picture coder alone against the player's decoder ("x_decode");
//  - the ADPCM encoder's signal-to-noise ratio on speech and music.
// Ratios are reported as counters ("x_ffmpeg": our time / ffmpeg's).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "encode/adpcm_encoder.h"
#include "encode/encode.h"
#include "encode/film_writer.h"
#include "encode/parallel_coder.h"
#include "encode/vpk_encoder.h"
#include "export/export.h"
#include "film/vpk_decoder.h"
#include "media/media_input.h"
#include "run/messages.h"
#include "shell.h"
#include "support/pictures.h"

namespace {

namespace fs = std::filesystem;
using namespace kinema::tools;
using kinema::testing::NothingToCopy;

constexpr int kFrames = 1800;

using kinema::bench::Seconds;

// Reads the CPU clock of the whole process, which adds up the time of all its threads: four
// threads busy for one second advance it by about four seconds, while a wall clock advances by
// one. Programs started through Shell are separate processes and are not counted. Only differences
// between two readings mean anything here.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
using kinema::bench::Shell;

struct Clip {
  std::string dir;
  std::string raw;       // 1,800 frames of 128 x 120 rgb24
  std::string pngs;      // the same frames as PNG files, written by ffmpeg
  // The denominator of the "x_ffmpeg" counters, in seconds for the whole clip rather than for a
  // frame.
  double ffmpegSeconds;  // ffmpeg: raw video to PNG frames
};

// The -y lets a repeated run overwrite the frames of the run before it, so the same folder can
// serve several timings.
std::string FfmpegPngCommand(const std::string& raw, const std::string& out) {
  return "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 128x120 -i " + raw + " -f image2 " + out + "/%06d.png";
}

// Built on the first call and shared by reference afterwards, so the ffmpeg baseline is measured
// once per process. The process id in the folder name keeps two benchmark runs at the same time
// from writing over each other.
const Clip& TheClip() {
  static const Clip clip = [] {
    Clip c;
    c.dir = (fs::temp_directory_path() / ("kinema-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(c.dir + "/png");
    c.raw = c.dir + "/clip.rgb";
    Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=128x120:rate=15 -frames:v " + std::to_string(kFrames) +
          " -f rawvideo -pix_fmt rgb24 " + c.raw);
    // The baseline: the median of three runs.
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(Seconds([&] { Shell(FfmpegPngCommand(c.raw, c.dir + "/png")); }));
    // After sorting, the middle of three is the median: runs of 2.1, 1.9 and 3.0 seconds give 2.1,
    // so one slow run does not distort the baseline.
    std::sort(runs.begin(), runs.end());
    c.ffmpegSeconds = runs[1];
    c.pngs = c.dir + "/png/%06d.png";
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(TheClip().dir, ignored);
    });
    return c;
  }();
  return clip;
}

// The clip as a VPK film.
const std::string& TheFilm() {
  // Encoded once, on first use, from the PNG frames of TheClip; a failed encode ends the program,
  // since no export could be timed without the film.
  static const std::string film = [] {
    const Clip& c = TheClip();
    const std::string path = c.dir + "/clip.vpk";
    EncodeOptions o;
    o.input = c.pngs;
    o.out = path;
    o.interval = 4;
    o.sound = "none";
    o.quiet = true;
    if (ExitCode(RunEncode(o)) != 0) std::exit(1);
    return path;
  }();
  return film;
}

void BM_FfmpegRawToPng(benchmark::State& state) {
  const Clip& clip = TheClip();
  // A folder of its own, because the PNG files in the clip's folder are the input of the encode
  // benchmark and should not be rewritten here.
  const std::string out = clip.dir + "/ffmpeg-out";
  fs::create_directories(out);
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] { Shell(FfmpegPngCommand(clip.raw, out)); }));
  }
  state.counters["frames"] = kFrames;
}
BENCHMARK(BM_FfmpegRawToPng)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ExportVpkToPng(benchmark::State& state) {
  const Clip& clip = TheClip();
  double total = 0;
  for (auto _ : state) {
    ExportOptions o;
    // The first call encodes the film, which takes a while. It happens before Seconds starts, and
    // only the manual time is reported, so the encode does not count as export time.
    o.film = TheFilm();
    o.out = clip.dir + "/export";
    // Every iteration exports to the same folder, so from the second one on the output already
    // exists.
    o.overwrite = true;
    o.quiet = true;
    const double t = Seconds([&] {
      if (ExitCode(RunExport(o)) != 0) std::exit(1);
    });
    state.SetIterationTime(t);
    total += t;
  }
  // Mean time of an iteration over ffmpeg's median: three exports taking 6 seconds in total
  // against a baseline of 1 second give 2.0, that is, twice as slow as ffmpeg.
  state.counters["x_ffmpeg"] = total / static_cast<double>(state.iterations()) / clip.ffmpegSeconds;
}
BENCHMARK(BM_ExportVpkToPng)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EncodePngToVpk(benchmark::State& state) {
  const Clip& clip = TheClip();
  double total = 0;
  for (auto _ : state) {
    EncodeOptions o;
    o.input = clip.pngs;
    o.out = clip.dir + "/encoded.vpk";
    o.sound = "none";
    o.overwrite = true;
    o.quiet = true;
    const double t = Seconds([&] {
      if (ExitCode(RunEncode(o)) != 0) std::exit(1);
    });
    state.SetIterationTime(t);
    total += t;
  }
  state.counters["x_ffmpeg"] = total / static_cast<double>(state.iterations()) / clip.ffmpegSeconds;
}
BENCHMARK(BM_EncodePngToVpk)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Stream sizes against raw pictures.
void VpkSizes(benchmark::State& state, const std::string& source) {
  const Clip& clip = TheClip();
  const std::string raw = clip.dir + "/sizes.rgb";
  Shell("ffmpeg -v error -y -f lavfi -i " + source + " -frames:v 300 -f rawvideo -pix_fmt rgb24 " + raw);
  // One rgb24 picture, 128 x 120 x 3 = 46,080 bytes. The loop below stops at the first short read,
  // so an incomplete picture at the end of the file is dropped.
  std::vector<uint8_t> rgb(128 * 120 * 3);
  std::vector<std::vector<uint16_t>> pictures;
  if (std::FILE* f = std::fopen(raw.c_str(), "rb")) {
    while (std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size()) {
      std::vector<uint16_t> picture(128 * 120);
      for (size_t p = 0; p < picture.size(); ++p) picture[p] = FilePixelOfRgb(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
      pictures.push_back(std::move(picture));
    }
    std::fclose(f);
  }
  uint64_t shortest = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counters describe one pass over the pictures however many
    // iterations run.
    shortest = 0;
    // The first picture is coded against black. After that each one is coded against the decoded
    // result of the one before, not its source, so the reference is what a player would have on
    // the screen even where coding changed a pixel.
    std::vector<uint16_t> previous(128 * 120, 0), decoded(128 * 120);
    for (const auto& picture : pictures) {
      shortest += EncodeVpkPicture(picture.data(), previous.data(), PlayerVpkGeometry(), decoded.data()).size();
      // The swap makes the decoded picture the next reference and hands the old buffer back to be
      // overwritten, without copying or allocating.
      previous.swap(decoded);
    }
  }
  // A raw picture is 128 x 120 pixels of 2 bytes, 30,720 bytes; streams averaging 15,360 bytes
  // would give an "of_raw" of 0.5.
  const double rawBytes = static_cast<double>(pictures.size()) * 30720.0;
  state.counters["frames"] = static_cast<double>(pictures.size());
  state.counters["bytes_per_frame"] = static_cast<double>(shortest) / static_cast<double>(pictures.size());
  state.counters["of_raw"] = static_cast<double>(shortest) / rawBytes;
}
BENCHMARK_CAPTURE(VpkSizes, testsrc2, std::string("testsrc2=size=128x120:rate=15"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VpkSizes, mandelbrot, std::string("mandelbrot=size=128x120:rate=15"))->Iterations(1)->Unit(benchmark::kMillisecond);

// The frame coder on all cores (argument 0) or on 4 threads against the
// single-threaded coder, on 900 frames of test pattern and Mandelbrot zoom
// with a picture of noise every 100 frames (coded with its last pixel
// changed, and the frame after it again): how many times as fast, and how many
// times the CPU time it takes ("cpu_x_single_thread").
std::vector<std::vector<uint16_t>> CoderPictures() {
  const Clip& clip = TheClip();
  std::vector<std::vector<uint16_t>> pictures;
  std::mt19937 random(3);
  // Both sources go through the same raw file, one after the other; the second ffmpeg run
  // overwrites it once the first has been read and closed.
  for (const char* source : {"testsrc2=size=128x120:rate=15", "mandelbrot=size=128x120:rate=15"}) {
    const std::string raw = clip.dir + "/coder.rgb";
    Shell("ffmpeg -v error -y -f lavfi -i " + std::string(source) + " -frames:v 450 -f rawvideo -pix_fmt rgb24 " + raw);
    std::vector<uint8_t> rgb(128 * 120 * 3);
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    if (f == nullptr) std::exit(1);
    while (std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size()) {
      std::vector<uint16_t> picture(128 * 120);
      for (size_t p = 0; p < picture.size(); ++p) picture[p] = FilePixelOfRgb(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
      // The count runs on across both sources, so with 450 pictures from each, the noise lands at
      // indices 50, 150 and so on up to 850. The first is at 50, so there is always a previous
      // picture for back() to return. The noise is made against that picture, which is the one it
      // will be coded after.
      if (pictures.size() % 100 == 50) picture = NothingToCopy(pictures.back(), random);
      pictures.push_back(std::move(picture));
    }
    std::fclose(f);
  }
  return pictures;
}

void BM_VpkCoderOnEveryCore(benchmark::State& state) {
  const std::vector<std::vector<uint16_t>> pictures = CoderPictures();
  const std::vector<uint16_t> black(128 * 120, 0);
  // The baseline, in the same run: the median of three.
  std::vector<double> runs, cpuRuns;
  VpkCodedFrames single;
  for (int i = 0; i < 3; ++i) {
    // Copied before either clock is read, so the copy is in neither the wall time nor the CPU time
    // of the baseline.
    std::vector<std::vector<uint16_t>> copy = pictures;
    const double cpuBefore = ProcessCpuSeconds();
    runs.push_back(Seconds([&] { single = CodeVpkFramesSerially(copy, black, PlayerVpkGeometry()); }));
    cpuRuns.push_back(ProcessCpuSeconds() - cpuBefore);
  }
  std::sort(runs.begin(), runs.end());
  std::sort(cpuRuns.begin(), cpuRuns.end());
  double total = 0, cpu = 0;
  unsigned threads = 0;
  for (auto _ : state) {
    std::vector<std::vector<uint8_t>> streams;
    uint32_t altered = 0;
    const double cpuBefore = ProcessCpuSeconds();
    const double t = Seconds([&] {
      // The coder lives inside the timed work, so creating it and tearing it down count too. Its
      // results must therefore be read into the outer variables before the lambda ends.
      ParallelVpkCoder coder(PlayerVpkGeometry(), black, static_cast<unsigned>(state.range(0)));
      for (const std::vector<uint16_t>& picture : pictures) coder.Add(picture);
      coder.Take(streams, true);
      altered = coder.altered();
      threads = coder.threads();
    });
    cpu += ProcessCpuSeconds() - cpuBefore;
    // A speed-up only counts if the result is the same: the streams must match the serial ones
    // byte for byte and in order, and as many pictures must have been altered. The comparison is
    // outside the timed part.
    if (streams != single.streams || altered != single.altered) {
      std::fprintf(stderr, "bench: the parallel coder's streams differ from the single-threaded coder's\n");
      std::exit(1);
    }
    state.SetIterationTime(t);
    total += t;
  }
  state.counters["frames"] = static_cast<double>(pictures.size());
  state.counters["altered"] = single.altered;
  state.counters["threads"] = threads;
  state.counters["single_thread_ms"] = runs[1] * 1000;
  // Baseline over mean, so larger is better: 800 ms serially against 200 ms in parallel gives 4.
  // The CPU counter below is the other way up, parallel over serial, and shows what the speed-up
  // costs: 1.1 means a tenth more CPU time in total.
  state.counters["x_single_thread"] = runs[1] / (total / static_cast<double>(state.iterations()));
  state.counters["cpu_x_single_thread"] = cpu / static_cast<double>(state.iterations()) / cpuRuns[1];
}
BENCHMARK(BM_VpkCoderOnEveryCore)->Arg(0)->Arg(4)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The picture coder alone (the stream only, as films are coded), one frame
// after another on one thread, on the coder's pictures above, on noise that
// nothing can be copied from (one long literal run a frame) and on a still
// picture (copies only). Its baseline in the same run is the player's decoder
// on the streams made: "x_decode" is how many decodes of a frame one coding
// costs.
enum class CoderInput { kFilm, kNoise, kStill };

std::vector<std::vector<uint16_t>> CoderInputPictures(CoderInput input) {
  if (input == CoderInput::kFilm) return CoderPictures();
  std::vector<std::vector<uint16_t>> pictures = CoderPictures();
  // Shortens the list to 300 pictures. The loop then replaces all but the first, so none of the
  // noise pictures that CoderPictures put in is left.
  pictures.resize(300);
  std::mt19937 random(5);
  for (size_t k = 1; k < pictures.size(); ++k) {
    // For noise the order matters: pictures[k - 1] has already been replaced, so each picture is
    // made against the very one it will be coded after.
    pictures[k] = input == CoderInput::kStill ? pictures[0] : NothingToCopy(pictures[k - 1], random);
  }
  return pictures;
}

// Lays pixels out as the decoder's picture buffers hold them, high byte first: 0x1234 becomes
// 0x12, 0x34.
std::vector<uint8_t> FileBytes(const std::vector<uint16_t>& picture) {
  std::vector<uint8_t> bytes;
  for (uint16_t pixel : picture) {
    bytes.push_back(static_cast<uint8_t>(pixel >> 8));
    bytes.push_back(static_cast<uint8_t>(pixel));
  }
  return bytes;
}

void BM_VpkPictureCoder(benchmark::State& state, CoderInput input) {
  const std::vector<std::vector<uint16_t>> pictures = CoderInputPictures(input);
  const std::vector<uint16_t> black(128 * 120, 0);
  std::vector<std::vector<uint8_t>> streams(pictures.size());
  double coding = 0;
  for (auto _ : state) {
    coding += Seconds([&] {
      for (size_t k = 0; k < pictures.size(); ++k) {
        // The reference is the previous source picture, and no decoded picture is asked for
        // (nullptr), so only the making of the stream is timed.
        streams[k] = EncodeVpkPicture(pictures[k].data(), (k == 0 ? black : pictures[k - 1]).data(),
                                      PlayerVpkGeometry(), nullptr);
      }
    });
  }
  // Converted ahead of the timed decoding, so that the byte order change is not charged to the
  // decoder.
  std::vector<std::vector<uint8_t>> files;
  for (const std::vector<uint16_t>& picture : pictures) files.push_back(FileBytes(picture));
  const std::vector<uint8_t> blackFile = FileBytes(black);
  std::vector<uint8_t> current(kinema::film::kVpkPictureBytes);
  const double decoding = Seconds([&] {
    // Decodes as many rounds as were coded, so the two totals cover the same number of frames and
    // can be divided directly.
    for (int64_t i = 0; i < state.iterations(); ++i) {
      for (size_t k = 0; k < pictures.size(); ++k) {
        // Each frame is decoded against the same previous picture the coder used, not against the
        // decoder's last output, so a pixel changed in one stream cannot carry over into the next.
        kinema::film::DecodeVpkFrame(current.data(), (k == 0 ? blackFile : files[k - 1]).data(), streams[k].data(),
                                     streams[k].size());
        benchmark::DoNotOptimize(current.data());
      }
    }
  });
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(pictures.size());
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  // Seconds per frame turned into microseconds: 0.9 seconds for 900 frames is 1,000.
  state.counters["us_per_frame"] = coding / frames * 1e6;
  state.counters["x_decode"] = coding / decoding;
}
BENCHMARK_CAPTURE(BM_VpkPictureCoder, film, CoderInput::kFilm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VpkPictureCoder, noise, CoderInput::kNoise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VpkPictureCoder, still, CoderInput::kStill)->Unit(benchmark::kMillisecond);

// ---- ADPCM ----------------------------------------------------------------

std::vector<int16_t> Speech() {
  // espeak-ng when it is there; otherwise a formant-synthesised voice.
  const std::string wav = (fs::temp_directory_path() / "kinema-bench-speech.wav").string();
  std::vector<int16_t> samples;
  const bool spoken = std::system(("espeak-ng -w " + wav +
                                   " 'The quick brown fox jumps over the lazy dog. Kinema plays films on the PC nine "
                                   "eight twenty one, with sound from the eighty six board.' 2>/dev/null")
                                      .c_str()) == 0;
  // The sound is wanted as mono at 15,600 samples a second. Both an error and a plain false lead
  // to the synthesised voice below.
  const kinema::Result<bool> found = spoken ? ReadAllSound(wav, 15600, 1, samples) : kinema::Result<bool>(false);
  if (found && *found) {
    std::remove(wav.c_str());
    // Bring it to a speaking level of about -12 dB full scale at its peaks.
    int peak = 1;
    // Widened to int first, since the absolute value of -32768 does not fit 16 bits. The peak
    // starts at 1, so silence does not divide by zero. With a peak of 20,000, a sample of 10,000
    // becomes 4,000.
    for (int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
    for (int16_t& s : samples) s = static_cast<int16_t>(s * 8000 / peak);
    return samples;
  }
  std::mt19937 random(1);
  const double formants[][2] = {{730, 1090}, {270, 2290}, {530, 1840}, {570, 840}, {300, 870}};
  double phase = 0, y1[2] = {}, y2[2] = {};
  // Six seconds, 93,600 samples. A pulse train or noise is fed through two resonators side by
  // side, and their sum is the voice.
  for (int n = 0; n < 15600 * 6; ++n) {
    const double t = n / 15600.0;
    const double pitch = 120 + 30 * std::sin(2 * M_PI * 0.7 * t);
    phase += pitch / 15600.0;
    // The phase counts pitch periods. Passing 1 takes the whole period off, keeps the fraction and
    // gives a single pulse: at 120 Hz, one about every 130 samples.
    const double pulse = phase >= 1 ? (phase -= 1, 1.0) : 0.0;
    const int vowel = static_cast<int>(t * 4) % 5;
    // Time is cut into thirds of a second and every fourth one is noise instead of pulses, the
    // first from 1 to 1.33 seconds.
    const bool voiced = static_cast<int>(t * 3) % 4 != 3;
    double x = voiced ? pulse * 4000 : (static_cast<double>(random() % 2001) - 1000.0);
    double out = 0;
    for (int f = 0; f < 2; ++f) {
      const double r = 0.97, w = 2 * M_PI * formants[vowel][f] / 15600.0;
      // A two-pole resonator at the formant's frequency. With r below 1 its ringing dies away; at
      // 1 or above it would not.
      const double y = x + 2 * r * std::cos(w) * y1[f] - r * r * y2[f];
      // The older value must be saved before y1 is overwritten, or both delays would hold the same
      // sample.
      y2[f] = y1[f];
      y1[f] = y;
      out += y * 0.05;
    }
    samples.push_back(static_cast<int16_t>(std::clamp(out, -16000.0, 16000.0)));
  }
  return samples;
}

std::vector<int16_t> Music() {
  std::vector<int16_t> samples;
  const double notes[] = {261.63, 329.63, 392.00, 523.25, 440.00, 349.23, 293.66, 246.94};
  std::mt19937 random(2);
  for (int n = 0; n < 15600 * 6; ++n) {
    const double t = n / 15600.0;
    const int beat = static_cast<int>(t * 4);
    // Runs from 0 to 1 within each quarter-second beat and drives the decay of the notes and the
    // hi-hat.
    const double inBeat = t * 4 - beat;
    double x = 0;
    for (int voice = 0; voice < 3; ++voice) {
      // Steps of two through the table, wrapping at eight: beat 0 plays entries 0, 2 and 4, the
      // first an octave down as the bass.
      const double f = notes[(beat + voice * 2) % 8] * (voice == 0 ? 0.5 : 1.0);
      for (int h = 1; h <= 4; ++h) x += std::sin(2 * M_PI * f * h * t) / h * 2200 * std::exp(-2 * inBeat);
    }
    if (beat % 2 == 0) x += (static_cast<double>(random() % 2001) - 1000.0) * 3 * std::exp(-30 * inBeat);  // hi-hat
    // The three voices can reach about 13,750 (3 x 2200 x 2.08) and the noise adds up to 3,000, so
    // a loud attack could pass 16,000 and is limited here.
    samples.push_back(static_cast<int16_t>(std::clamp(x, -16000.0, 16000.0)));
  }
  return samples;
}

// Decodes the codes with a fresh decoder, which carries its state from sample to sample, so they
// must be taken in order from the first. Needs one code for each input sample, two to a byte.
double SnrDb(const std::vector<int16_t>& input, const std::vector<uint8_t>& codes) {
  kinema::film::AdpcmDecoder decoder;
  double signal = 0, noise = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    // The low nibble comes first: samples 0 and 1 are the low and the high half of byte 0.
    const int code = i % 2 == 0 ? codes[i / 2] & 15 : codes[i / 2] >> 4;
    // The input is limited to the range -16384 to 16368 before comparing, so what lies beyond it
    // is not counted as coding noise.
    const double x = std::clamp(int{input[i]}, -16384, 16368), y = decoder.DecodeCode(static_cast<uint16_t>(code));
    signal += x * x;
    noise += (x - y) * (x - y);
  }
  // Power ratio in decibels: a signal 1,000 times the noise gives 30 dB. The floor of 1 avoids a
  // division by zero when the decoded sound matches exactly.
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Takes a function rather than the samples, so the sound is made when the benchmark runs and not
// while benchmarks are being registered.
void AdpcmSnr(benchmark::State& state, const std::vector<int16_t>& (*sound)()) {
  const std::vector<int16_t>& input = sound();
  const int lookahead = static_cast<int>(state.range(0));
  std::vector<uint8_t> codes;
  for (auto _ : state) {
    // A new decoder for every iteration, so each starts from the same state and does the same
    // work.
    kinema::film::AdpcmDecoder decoder;
    codes = EncodeAdpcm(input.data(), input.size(), decoder, lookahead);
  }
  state.counters["snr_db"] = SnrDb(input, codes);
  state.counters["seconds_of_sound"] = static_cast<double>(input.size()) / 15600.0;
}
// Made once and kept, so every lookahead setting is scored on the same samples.
const std::vector<int16_t>& TheSpeech() {
  static const std::vector<int16_t> s = Speech();
  return s;
}
const std::vector<int16_t>& TheMusic() {
  static const std::vector<int16_t> s = Music();
  return s;
}
BENCHMARK_CAPTURE(AdpcmSnr, speech, TheSpeech)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AdpcmSnr, music, TheMusic)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
