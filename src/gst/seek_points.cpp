/*
 * Decodes the film once from its start and keeps the decoding state at regular frames, so that a
 * seek can rebuild the state before any frame from a nearby one. The builder calls Reset, then
 * Take for each record in order; waiters block in WaitFor and then call StartOf. The mutex guards
 * the kept points and the failure flag, while the builder's working buffers are used without it.
 */
#include "gst/seek_points.h"

#include <algorithm>
#include <cstring>

#include "film/limits.h"
#include "film/vpk_decoder.h"

namespace kinema::gst {

namespace {

constexpr uint32_t kMaxKeptPoints = 256;  // 7.5 MB of pictures, as the player keeps
constexpr uint32_t kMinInterval = 16;

}  // namespace

void SeekPoints::Reset(const FilmStream& film) {
  // Only the address is kept, so the film must outlive its use here.
  film_ = &film;
  next_ = 0;
  needed_ = film.vpk() || film.sound == SoundKind::kAdpcm;
  // Rounds up to stay within 256 points: 10,000 frames give an interval of 40 and 250 points.
  interval_ = std::max(kMinInterval, (film.frames + kMaxKeptPoints - 1) / kMaxKeptPoints);
  adpcm_.Reset();
  current_.assign(film.vpk() ? film::kVpkPictureBytes : 0, 0);
  previous_.assign(current_.size(), 0);
  scratch_.resize(film.sound == SoundKind::kAdpcm ? film::DecodedAdpcmLength(film.header.audioBytes) : 0);
  std::lock_guard<std::mutex> lock(mutex_);
  points_.clear();
  failed_ = false;
}

void SeekPoints::Take(const uint8_t* record) {
  const uint32_t frame = next_++;
  if (film_->vpk()) {
    // The picture just decoded becomes the reference, and the older buffer is overwritten.
    std::swap(current_, previous_);
    film::DecodeVpkFrame(current_.data(), previous_.data(), record, film_->PictureBytes(frame));
  }
  if (film_->sound == SoundKind::kAdpcm) {
    adpcm_.DecodeBytes(scratch_.data(), scratch_.size(), record + film_->PictureBytes(frame), film_->header.audioBytes);
  }
  // After frame 15 next_ is 16, so at interval 16 the first point holds the state that frame 16
  // starts from.
  if (next_ % interval_ != 0) return;
  Point point{current_, adpcm_};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    points_.push_back(std::move(point));
  }
  built_.notify_all();
}

void SeekPoints::Fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
  }
  built_.notify_all();
}

void SeekPoints::Interrupt() {
  // What the waiter's stop asks is set before; the lock orders it with the wait.
  { std::lock_guard<std::mutex> lock(mutex_); }
  built_.notify_all();
}

bool SeekPoints::WaitFor(uint32_t frame, const std::function<bool()>& stop) {
  if (!needed_) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  // The stop function runs with the mutex held, so it must not call anything here that locks it.
  built_.wait(lock, [&] { return Built(frame) || failed_ || stop(); });
  return Built(frame);
}

bool SeekPoints::StartOf(uint32_t frame, const RecordReader& read, uint8_t* picture,
                         film::AdpcmDecoder& sound) const {
  const uint32_t kept = frame / interval_;
  std::vector<uint8_t> current(film::kVpkPictureBytes, 0), previous(film::kVpkPictureBytes, 0);
  film::AdpcmDecoder adpcm;
  {
    // Copied under the lock, since the builder's push_back may move the points.
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept > points_.size()) return false;
    if (kept >= 1) {
      const Point& point = points_[kept - 1];
      if (film_->vpk()) current = point.picture;
      adpcm = point.sound;
    }
  }
  std::vector<uint8_t> scratch(film_->sound == SoundKind::kAdpcm ? film::DecodedAdpcmLength(film_->header.audioBytes)
                                                                  : 0);
  // At interval 16, frame 40 starts from points_[1], the state before frame 32, and decodes 32 to
  // 39.
  for (uint32_t i = kept * interval_; i < frame; ++i) {
    const uint8_t* record = read(i);
    if (record == nullptr) return false;
    if (film_->vpk()) {
      std::swap(current, previous);
      film::DecodeVpkFrame(current.data(), previous.data(), record, film_->PictureBytes(i));
    }
    if (film_->sound == SoundKind::kAdpcm) {
      adpcm.DecodeBytes(scratch.data(), scratch.size(), record + film_->PictureBytes(i), film_->header.audioBytes);
    }
  }
  // The outputs are written only on success, and the picture only for VPK films.
  if (film_->vpk()) std::memcpy(picture, current.data(), film::kVpkPictureBytes);
  sound = adpcm;
  return true;
}

}  // namespace kinema::gst
