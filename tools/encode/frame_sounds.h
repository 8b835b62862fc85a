// Each frame's sound bytes, made on a thread of their own a few frames ahead
// of the pictures: ADPCM codes (each frame's codes follow from the decoder's
// state after the frame before, so they are made in order) or linear PCM in
// the board's big-endian order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "encode/adpcm_encoder.h"

namespace kinema::tools {

class FrameSounds {
 public:
  // `samples`: mono 15,600 Hz for ADPCM, interleaved stereo for PCM; past
  // their end every frame is silence. `samplesPerFrame` 0: no sound (every
  // frame's bytes are empty). `samples` must stay until the object goes.
  FrameSounds(const std::vector<int16_t>& samples, size_t samplesPerFrame, bool adpcm);
  ~FrameSounds();
  FrameSounds(const FrameSounds&) = delete;
  FrameSounds& operator=(const FrameSounds&) = delete;

  // The next frame's bytes.
  std::vector<uint8_t> Next();
  // ADPCM: samples louder than the decoder's range in the frames taken so far.
  uint64_t clipped() const { return clipped_; }

 private:
  struct Frame {
    std::vector<uint8_t> bytes;
    uint64_t clipped = 0;
  };
  Frame Make(uint64_t frame);
  void Run();

  const std::vector<int16_t>& samples_;
  const size_t samplesPerFrame_;
  const bool adpcm_;
  film::AdpcmDecoder adpcmState_;  // the decoder's state between frames
  uint64_t clipped_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> ready_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kinema::tools
