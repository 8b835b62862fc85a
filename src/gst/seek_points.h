// Where a seek starts decoding: a VPK picture depends on the picture before
// it and an ADPCM frame on the decoder's state after the frame before, so a
// seek to any frame needs both. As the player does for its own seeking, the
// film is decoded once (by the film library's decoders) and a picture is
// kept for every K-th frame, at most 256 of them, so that reaching any
// picture decodes fewer than K frames; the ADPCM state is kept for every
// frame (4 bytes each).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "film/adpcm.h"
#include "gst/film_stream.h"

namespace kinema::gst {

class SeekPoints {
 public:
  // Frame `frame`'s record (picture part, then sound; RecordBytes long),
  // valid until the next read; nullptr when it cannot be read.
  using RecordReader = std::function<const uint8_t*(uint32_t frame)>;

  void Reset(const FilmStream& film);
  // Whether the film needs any (pictures coded against the previous one, or
  // ADPCM sound), and whether every frame is taken in.
  bool needed() const { return needed_; }
  bool complete() const { return !needed_ || next_ >= film_->frames; }
  uint32_t next() const { return next_; }

  // Takes in frame next()'s record.
  void Take(const uint8_t* record);
  // Takes in frames until `frame` (excluded) is reached or `budget` frames
  // are taken; false when a record cannot be read.
  bool TakeUpTo(uint32_t frame, uint32_t budget, const RecordReader& read);

  // The picture before `frame` (FilePixels, black before frame 0), rebuilt
  // from the nearest kept picture; every frame before `frame` is taken in.
  bool PictureBefore(uint32_t frame, const RecordReader& read, uint8_t* picture);
  // The ADPCM decoder as frame `frame` starts (taken in up to it).
  film::AdpcmDecoder SoundStateAt(uint32_t frame) const {
    return frame <= next_ && frame < states_.size() ? states_[frame] : film::AdpcmDecoder{};
  }

  uint32_t interval() const { return interval_; }

 private:
  void Decode(uint32_t frame, const uint8_t* record, std::vector<uint8_t>& current,
              const std::vector<uint8_t>& previous) const;

  const FilmStream* film_ = nullptr;
  bool needed_ = false;
  uint32_t next_ = 0;
  uint32_t interval_ = 16;
  std::vector<std::vector<uint8_t>> pictures_;  // frames K-1, 2K-1, ...: the picture before K, 2K, ...
  std::vector<film::AdpcmDecoder> states_;      // frames + 1
  std::vector<uint8_t> current_, previous_, scratch_;
  film::AdpcmDecoder adpcm_;
};

}  // namespace kinema::gst
