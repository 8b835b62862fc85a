// Sound on the frame-rate path: the ADPCM decode of one frame against a plain
// copy of the same bytes, and one virtual second of play through the emulated
// board (15 FIFO interrupts of 4,404 port writes each) against the wall clock.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/headless_host.h"
#include "machine/machine.h"
#include "dos/movie/movie_header.h"
#include "platform/platform.h"
#include "dos/sound/audio_frames.h"
#include "dos/sound/pcm_output.h"

namespace kinema {
namespace {

constexpr uint32_t kFrameBytes = 520;  // one frame of a 15 frames-a-second film

void FillFrame() {
  for (uint32_t i = 0; i < kFrameBytes; ++i) soundBuffers.rawAudioBuffer[i] = static_cast<uint8_t>(i * 37 + 11);
}

void BM_CopyFrameBaseline(benchmark::State& state) {
  FillFrame();
  for (auto _ : state) {
    std::memcpy(soundBuffers.pcmStagingBuffer, soundBuffers.rawAudioBuffer, DecodedAdpcmLength(kFrameBytes));
    benchmark::DoNotOptimize(soundBuffers.pcmStagingBuffer);
  }
}
BENCHMARK(BM_CopyFrameBaseline);

void BM_DecodeAdpcmFrame(benchmark::State& state) {
  FillFrame();
  movieHeader.audioFormat = kAdpcm;
  movieHeader.audioBytes = kFrameBytes;
  for (auto _ : state) {
    PrepareFrameAudio(soundBuffers.rawAudioBuffer, movieHeader.audioFormat, movieHeader.audioBytes);
    benchmark::DoNotOptimize(soundBuffers.pcmStagingBuffer);
  }
}
BENCHMARK(BM_DecodeAdpcmFrame);

void BM_PlayOneVirtualSecond(benchmark::State& state) {
  host::HeadlessHost headless{host::HostSettings{}};
  machine::Machine pc(machine::MachineConfig{}, headless);
  machine::ScopedMachine attach(pc);
  DetectSoundBoard();
  SetUpSound(1, kAdpcm);
  frameSound.fifoSource = soundBuffers.pcmStagingBuffer;
  frameSound.bytesPerInterrupt = static_cast<uint32_t>(DecodedAdpcmLength(kFrameBytes));
  OutPort(kFifoControlPort, static_cast<uint8_t>(InPort(kFifoControlPort) | 0xA0));
  for (auto _ : state) {
    uint64_t end = pc.now() + 1'000'000'000;
    while (pc.now() < end) {
      while (pcmOutput.fifoInterruptCount == 0) Idle();
      pcmOutput.fifoInterruptCount = 0;
    }
  }
  ShutDownSound();
}
BENCHMARK(BM_PlayOneVirtualSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kinema
