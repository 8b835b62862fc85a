/*
 * Holds drawn screens back until the host's sound has played up to each one's place. SeeStatus
 * notes the place and frame, Present queues the next screen with them, and Due moves screens whose
 * place is reached into shown_. Image memory circulates through spare_ back to the caller of
 * Present.
 */
#include "host/screen_queue.h"

#include <utility>

#include "machine/sound_board.h"

namespace kinema::host {

uint64_t FifoLevel(machine::Machine* machine) {
  const machine::SoundBoard* board = machine != nullptr ? machine->soundBoard() : nullptr;
  return board != nullptr ? board->level() : 0;
}

void ScreenQueue::SeeStatus(const PlaybackStatus& status, uint64_t fifoLevel) {
  playing_ = status.phase == PlaybackStatus::Phase::Playing;
  drawn_ = true;
  drawnAt_ = handed_ + fifoLevel;
  frame_ = status.frame;
}

void ScreenQueue::Present(machine::ScreenImage& image, uint64_t fifoLevel) {
  // A noted place serves one screen only; a further screen without a new status takes the level of
  // this moment.
  const uint64_t soundAt = drawn_ ? drawnAt_ : handed_ + fifoLevel;
  drawn_ = false;
  // Places only rise while the FIFO keeps its bytes: one emptied (a repeat's
  // flush) dropped the sound of the screens that wait, which is never heard.
  if (!waiting_.empty() && soundAt < waiting_.back().soundAt) ShowNewest();
  if (waiting_.size() >= kMaxScreens) ShowFront();
  Screen screen;
  screen.image = std::move(image);
  screen.soundAt = soundAt;
  screen.frame = frame_;
  waiting_.push_back(std::move(screen));
  if (!spare_.empty()) {
    // The caller gets a used image, which may still hold old pixels.
    image = std::move(spare_.back());
    spare_.pop_back();
  } else {
    image = machine::ScreenImage{};
  }
}

void ScreenQueue::ShowFront() {
  if (!shown_.image.rgb.empty()) spare_.push_back(std::move(shown_.image));
  shown_ = std::move(waiting_.front());
  waiting_.pop_front();
  fresh_ = true;
}

const ScreenQueue::Screen* ScreenQueue::Due(std::optional<uint64_t> queuedBytes) {
  if (!queuedBytes || !playing_) {
    ShowNewest();
  } else {
    // With 10000 bytes handed and 4000 queued, 6000 are heard: screens at 5000 and 6000 both leave
    // the queue and only the later is returned. The test keeps the unsigned difference from
    // wrapping when more is queued than was handed.
    const uint64_t heard = *queuedBytes >= handed_ ? 0 : handed_ - *queuedBytes;
    while (!waiting_.empty() && waiting_.front().soundAt <= heard) ShowFront();
  }
  if (!fresh_) return nullptr;
  fresh_ = false;
  return &shown_;
}

std::optional<uint64_t> ScreenQueue::BytesToNext(uint64_t queuedBytes) const {
  if (waiting_.empty()) return std::nullopt;
  const uint64_t heard = queuedBytes >= handed_ ? 0 : handed_ - queuedBytes;
  const uint64_t at = waiting_.front().soundAt;
  return at > heard ? at - heard : 0;
}

PlaybackStatus ScreenQueue::ShownStatus(const PlaybackStatus& status) const {
  PlaybackStatus shown = status;
  // A frame of -1 means no reported frame is on the screen yet, so the status keeps its own.
  if (status.phase == PlaybackStatus::Phase::Playing && shown_.frame >= 0) shown.frame = shown_.frame;
  return shown;
}

void ScreenQueue::ShowNewest() {
  while (!waiting_.empty()) ShowFront();
}

}  // namespace kinema::host
