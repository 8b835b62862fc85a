// The display on the frame-rate path: one 128 x 120 picture drawn into the
// emulated window band by band (a window move per band, so a write-back and a
// load of the window each time) with its eight grid copies by the BitBlt
// engine, against a plain copy of the same picture bytes; and one screen image
// as a capture or a window refresh reads it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dos/options/options.h"
#include "dos/display/display_mode.h"
#include "dos/display/display_state.h"
#include "dos/display/port_map.h"
#include "dos/display/vram_blit.h"
#include "host/headless_host.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace kinema {
namespace {

constexpr int kWidth = 128, kHeight = 120, kLineBytes = kWidth * 2;

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> picture(kLineBytes * kHeight);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + 3);
  return picture;
}

void BM_CopyPictureBaseline(benchmark::State& state) {
  std::vector<uint8_t> picture = Picture();
  std::vector<uint8_t> screen(1280 * 400);
  for (auto _ : state) {
    for (int line = 0; line < kHeight; ++line) {
      std::memcpy(&screen[(140 + line) * 1280 + 512], &picture[line * kLineBytes], kLineBytes);
    }
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_CopyPictureBaseline);

void BM_DrawPictureWithGrid(benchmark::State& state) {
  host::HeadlessHost headless{host::HostSettings{}};
  machine::Machine pc(machine::MachineConfig{}, headless);
  machine::ScopedMachine attach(pc);
  display.portMap = PortMap{};
  playerOptions.displayMode = 0;
  DetectAccelerator();
  SetDisplayMode();
  std::vector<uint8_t> picture = Picture();
  for (auto _ : state) {
    for (int row = 0; row < kHeight; row += display.linesPerBand) {
      uint16_t offset = SelectWindow(256, static_cast<int16_t>(140 + row));
      uint8_t* window = GetVramWindow(display.portMap.windowSegment).bytes;
      for (int i = 0; i < display.linesPerBand; ++i) {
        std::memcpy(window + offset + i * 1280, &picture[(row + i) * kLineBytes], kLineBytes);
      }
    }
    for (int cell = 0; cell < 9; ++cell) {
      if (cell == 4) continue;
      BlitCopy(static_cast<int16_t>(cell % 3 * 256), static_cast<int16_t>(cell / 3 * 140), 256, 140, kWidth, kHeight);
    }
    WaitBlitIdle();
  }
}
BENCHMARK(BM_DrawPictureWithGrid);

void BM_ScreenImage(benchmark::State& state) {
  host::HeadlessHost headless{host::HostSettings{}};
  machine::Machine pc(machine::MachineConfig{}, headless);
  machine::ScopedMachine attach(pc);
  display.portMap = PortMap{};
  playerOptions.displayMode = 0;
  DetectAccelerator();
  SetDisplayMode();
  for (auto _ : state) benchmark::DoNotOptimize(pc.Screen());
}
BENCHMARK(BM_ScreenImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kinema
