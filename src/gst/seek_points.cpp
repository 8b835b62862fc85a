/*
 * Decodes a film once in frame order and keeps pictures and sound states along the way, from which
 * a later seek can start. Reset comes first: it stores the film's address, not a copy, so the film
 * must outlive this use. Take then advances next_ by one frame per call, and PictureBefore answers
 * only for frames up to next_.
 */
#include "gst/seek_points.h"

#include <algorithm>
#include <cstring>

#include "film/limits.h"
#include "film/vpk_decoder.h"

namespace kinema::gst {

namespace {

constexpr uint32_t kMaxKeptPictures = 256;  // 7.5 MB of pictures, as the player keeps
constexpr uint32_t kMinInterval = 16;

}  // namespace

void SeekPoints::Reset(const FilmStream& film) {
  film_ = &film;
  next_ = 0;
  needed_ = film.vpk() || film.sound == SoundKind::kAdpcm;
  // Divides rounding up: 5000 frames give 5255 / 256 = 20, so 250 pictures are kept, while 100
  // frames fall to the floor of 16.
  interval_ = std::max(kMinInterval, (film.frames + kMaxKeptPictures - 1) / kMaxKeptPictures);
  pictures_.clear();
  // Entry 0 is a fresh decoder and entry n the state after n frames, hence one more entry than
  // frames.
  states_.assign(film.sound == SoundKind::kAdpcm ? size_t{film.frames} + 1 : 0, film::AdpcmDecoder{});
  adpcm_.Reset();
  if (film.vpk()) {
    current_.assign(film::kVpkPictureBytes, 0);
    previous_.assign(film::kVpkPictureBytes, 0);
  }
  scratch_.resize(film::DecodedAdpcmLength(film.header.audioBytes));
}

void SeekPoints::Decode(uint32_t frame, const uint8_t* record, std::vector<uint8_t>& current,
                        const std::vector<uint8_t>& previous) const {
  film::DecodeVpkFrame(current.data(), previous.data(), record, film_->PictureBytes(frame));
}

void SeekPoints::Take(const uint8_t* record) {
  const uint32_t frame = next_++;
  if (film_->vpk()) {
    std::swap(current_, previous_);
    Decode(frame, record, current_, previous_);
    if ((frame + 1) % interval_ == 0) pictures_.push_back(current_);
  }
  if (film_->sound == SoundKind::kAdpcm) {
    adpcm_.DecodeBytes(scratch_.data(), scratch_.size(), record + film_->PictureBytes(frame), film_->header.audioBytes);
    states_[frame + 1] = adpcm_;
  }
}

bool SeekPoints::TakeUpTo(uint32_t frame, uint32_t budget, const RecordReader& read) {
  frame = std::min(frame, film_->frames);
  for (uint32_t taken = 0; next_ < frame && taken < budget; ++taken) {
    const uint8_t* record = read(next_);
    if (record == nullptr) return false;
    Take(record);
  }
  // Also true when the budget ran out first; next() tells how far it got.
  return true;
}

bool SeekPoints::PictureBefore(uint32_t frame, const RecordReader& read, uint8_t* picture) {
  const uint32_t kept = frame / interval_;
  // With an interval of 20, frame 45 gives kept = 2: it starts from pictures_[1], which is frame
  // 39, and decodes 40 to 44.
  if (frame > next_ || kept > pictures_.size()) return false;
  std::vector<uint8_t> current(film::kVpkPictureBytes, 0), previous;
  uint32_t start = 0;
  if (kept >= 1) {
    current = pictures_[kept - 1];
    start = kept * interval_;
  }
  for (uint32_t i = start; i < frame; ++i) {
    const uint8_t* record = read(i);
    if (record == nullptr) return false;
    std::swap(current, previous);
    // The first swap brings in the empty buffer, which needs its size before it is decoded into.
    if (current.empty()) current.resize(film::kVpkPictureBytes);
    Decode(i, record, current, previous);
  }
  std::memcpy(picture, current.data(), film::kVpkPictureBytes);
  return true;
}

}  // namespace kinema::gst
