// Each frame's sound bytes, made on threads of their own beside the pictures:
// ADPCM codes or linear PCM in the board's big-endian order. The first thread
// prepares the sound (reads it whole, measuring its level), then hands each
// frame's bytes on in order once its picture is in, so that nothing waits in
// memory.
//
// Each frame's ADPCM codes follow from the decoder's state after the frame
// before (its sample and step), and from nothing else before. So a run of
// frames can be coded ahead on another thread from a state guessed by coding
// a few frames before it from silence; once the true state at the run's start
// is known, the run's frames are coded again from it only until the state
// before a frame is the one guessed there: from that frame on, the codes made
// ahead are the codes. The film is the same for any count of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "encode/adpcm_encoder.h"

namespace kinema::tools {

class FrameSounds {
 public:
  // `count` samples from sample `first` on (fewer at the end); from any thread.
  using Samples = std::function<Status(uint64_t first, size_t count, std::vector<int16_t>& samples)>;
  using Sink = std::function<Status(const std::vector<uint8_t>& bytes)>;

  // `samplesPerFrame`: mono 15,600 Hz samples for ADPCM, interleaved stereo
  // values for PCM; 0: no sound (nothing is made). `threads`: at least 1.
  FrameSounds(size_t samplesPerFrame, bool adpcm, unsigned threads)
      : samplesPerFrame_(samplesPerFrame), adpcm_(adpcm), threads_(adpcm ? std::max(1u, threads) : 1) {}
  ~FrameSounds();
  FrameSounds(const FrameSounds&) = delete;
  FrameSounds& operator=(const FrameSounds&) = delete;

  // Starts the threads: `prepare`, then each frame's samples from `source`
  // (past their end, silence) made into bytes for `sink`.
  void Start(std::function<Status()> prepare, Samples source, Sink sink);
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
  // ADPCM: samples louder than the decoder's range in the frames handed on;
  // once Finish has returned.
  uint64_t clipped() const { return clipped_; }

 private:
  // A run of frames, coded on one thread.
  struct Run {
    enum class State { kWaiting, kCoding, kCoded } state = State::kWaiting;
    uint64_t first = 0;  // its first frame
    std::vector<int16_t> samples;                // frame after frame
    std::vector<std::vector<uint8_t>> bytes;     // each frame's
    std::vector<film::AdpcmDecoder> before;      // the decoder's state before each frame
    std::vector<uint64_t> clipped;               // each frame's samples beyond ADPCM
    film::AdpcmDecoder after;                    // and after the last
    std::optional<Error> error;
  };
  void Code(Run& run, film::AdpcmDecoder state, size_t from) const;
  void Guess(Run& run) const;
  void Check(Run& run);
  void Lead(const std::function<Status()>& prepare, const Sink& sink);
  void Help();

  const size_t samplesPerFrame_;
  const bool adpcm_;
  const unsigned threads_;
  Samples source_;
  film::AdpcmDecoder state_;  // the decoder's true state after the frames checked
  uint64_t clipped_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_, work_;
  bool prepared_ = false, done_ = false, leaderWaits_ = false;
  std::atomic<bool> stopping_ = false;
  uint64_t allowed_ = 0, planned_ = 0;
  std::optional<uint64_t> last_;  // the film's frames, once known
  std::optional<Error> error_;
  std::deque<std::shared_ptr<Run>> runs_;  // in frame order, from the next to hand on
  std::vector<std::thread> helpers_;
};

}  // namespace kinema::tools
