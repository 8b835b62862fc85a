// Each frame's sound bytes, made in order on a thread of their own beside the
// pictures: ADPCM codes (each frame's codes follow from the decoder's state
// after the frame before, so they are made in order) or linear PCM in the
// board's big-endian order. The thread first prepares the sound (reads it
// whole, measuring its level), then makes each frame once its picture is in,
// handing the bytes on as they are made, so that nothing waits in memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "encode/adpcm_encoder.h"
#include "media/sample_source.h"

namespace kinema::tools {

class FrameSounds {
 public:
  using Sink = std::function<Status(const std::vector<uint8_t>& bytes)>;

  // `samplesPerFrame`: mono 15,600 Hz samples for ADPCM, interleaved stereo
  // values for PCM; 0: no sound (nothing is made).
  FrameSounds(size_t samplesPerFrame, bool adpcm) : samplesPerFrame_(samplesPerFrame), adpcm_(adpcm) {}
  ~FrameSounds();
  FrameSounds(const FrameSounds&) = delete;
  FrameSounds& operator=(const FrameSounds&) = delete;

  // Starts the thread: `prepare`, then each frame's samples from `source`
  // (past their end, silence) made into bytes for `sink`.
  void Start(std::function<Status()> prepare, SampleSource source, Sink sink);
  // Waits until `prepare` has ended; its error, if any.
  Status Prepared();
  // The pictures of frames before `frames` are in: their sound may be made.
  void Allow(uint64_t frames);
  // Waits until the sound of the first `frames` frames has gone to the sink
  // (and makes no more); the first error met.
  Status Finish(uint64_t frames);
  // The first error met so far, without waiting.
  Status Failed();
  // True once the object is going: a long `prepare` may stop.
  bool Stopping() const { return stopping_; }
  // ADPCM: samples louder than the decoder's range in the frames made; once
  // Finish has returned.
  uint64_t clipped() const { return clipped_; }

 private:
  Status Make(std::vector<int16_t>& slice, std::vector<uint8_t>& bytes);
  void Run(const std::function<Status()>& prepare, const SampleSource& source, const Sink& sink);

  const size_t samplesPerFrame_;
  const bool adpcm_;
  film::AdpcmDecoder adpcmState_;  // the decoder's state between frames
  uint64_t clipped_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool prepared_ = false, done_ = false;
  std::atomic<bool> stopping_ = false;
  uint64_t allowed_ = 0, made_ = 0;
  std::optional<uint64_t> last_;  // the film's frames, once known
  std::optional<Error> error_;
  std::thread thread_;
};

}  // namespace kinema::tools
