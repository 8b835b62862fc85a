// Where a seek starts decoding: a VPK picture depends on the picture before
// it and an ADPCM frame on the decoder's state after the frame before, so a
// seek to any frame needs both. As the player does for its own seeking, the
// film is decoded once (by the film library's decoders) and a point is kept
// at every K-th frame, at most 256 of them: the picture before it and the
// ADPCM decoder as it starts, so that reaching any frame decodes fewer than
// K frames from the nearest point.
//
// One thread builds the points from the film's start (Take), frame by frame,
// holding the lock only to hand each kept point over; others wait for the
// one point they need (WaitFor) and rebuild a frame's start from it
// (StartOf), reading the records with readers of their own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "film/adpcm.h"
#include "gst/film_stream.h"

namespace kinema::gst {

class SeekPoints {
 public:
  // Frame `frame`'s record (picture part, then sound; RecordBytes long),
  // valid until the next read; nullptr when it cannot be read.
  using RecordReader = std::function<const uint8_t*(uint32_t frame)>;

  // Before the builder starts.
  void Reset(const FilmStream& film);
  // Whether the film needs any (pictures coded against the previous one, or
  // ADPCM sound).
  bool needed() const { return needed_; }
  uint32_t interval() const { return interval_; }

  // The builder's side: takes in frame next()'s record.
  uint32_t next() const { return next_; }
  bool complete() const { return !needed_ || next_ >= film_->frames; }
  void Take(const uint8_t* record);
  // The builder cannot go on (its film cannot be read): waiters give up.
  void Fail();

  // Waits until the point that frame `frame` starts from is built; false
  // when the builder failed or `stop` says so (asked again after each
  // Interrupt()).
  bool WaitFor(uint32_t frame, const std::function<bool()>& stop);
  void Interrupt();
  // The picture before `frame` (FilePixels, black before frame 0) and the
  // ADPCM decoder as it starts, rebuilt from the nearest point (built: see
  // WaitFor); false when a record cannot be read.
  bool StartOf(uint32_t frame, const RecordReader& read, uint8_t* picture, film::AdpcmDecoder& sound) const;

 private:
  struct Point {
    std::vector<uint8_t> picture;  // VPK films
    film::AdpcmDecoder sound;
  };
  bool Built(uint32_t frame) const { return frame / interval_ <= points_.size(); }

  const FilmStream* film_ = nullptr;
  bool needed_ = false;
  uint32_t interval_ = 16;
  // The builder's own.
  uint32_t next_ = 0;
  std::vector<uint8_t> current_, previous_, scratch_;
  film::AdpcmDecoder adpcm_;
  // Shared: the points at frames K, 2K, ... (frame 0 starts from black and a
  // decoder at rest).
  mutable std::mutex mutex_;
  std::condition_variable built_;
  std::vector<Point> points_;
  bool failed_ = false;
};

}  // namespace kinema::gst
