/*
 * Turns FIFO bytes into samples and feeds them to SDL's queue. Play converts and passes them to
 * Queue, which collects them in early_ until the reserve is there, then opens the device; Service
 * starts or pauses it by the queue's level. After Drain a later Play can open the device again,
 * whereas Stop, or a failed opening, makes Play drop what follows.
 */
#include "host/sdl_audio.h"

#include <algorithm>
#include <cstdio>

#include "host/alsa_quiet.h"
#include "host/realtime_clock.h"
#include "film/fifo_samples.h"

namespace kinema::host {

namespace {
constexpr int kBytesPerFrame = 4;  // 16-bit left and right

// About 15 ms a device buffer, a power of two as devices prefer.
Uint16 BufferFrames(int frequency) {
  // At 44100 Hz the bound is 689 frames, so doubling from 64 ends at 512, about 12 ms.
  int frames = 64;
  while (frames * 2 <= frequency / 64) frames *= 2;
  return static_cast<Uint16>(frames);
}
}  // namespace

SoundDevice::SoundDevice(double reserveSeconds, double limitSeconds)
    : reserveSeconds_(reserveSeconds), limitSeconds_(limitSeconds) {}

SoundDevice::~SoundDevice() { Close(); }

bool SoundDevice::Open() {
  QuietAlsa();
  if ((SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)) {
    std::fprintf(stderr, "kinema: no sound device (%s): playing without sound\n", SDL_GetError());
    failed_ = true;
    return false;
  }
  SDL_AudioSpec want{};
  // Rounds thousandths of a hertz to the nearest whole hertz.
  want.freq = static_cast<int>((rateMilliHz_ + 500) / 1000);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = BufferFrames(want.freq);
  SDL_AudioSpec have{};
  // No changes allowed: where the device wants another rate, SDL converts.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    std::fprintf(stderr, "kinema: cannot open the sound device (%s): playing without sound\n", SDL_GetError());
    failed_ = true;
    return false;
  }
  frequency_ = want.freq;
  // SDL opens a device paused; Service starts it later.
  running_ = false;
  return true;
}

void SoundDevice::Queue(const int16_t* samples, size_t count) {
  if (count == 0) return;
  if (device_ == 0) {
    early_.insert(early_.end(), samples, samples + count);
    int frequency = static_cast<int>((rateMilliHz_ + 500) / 1000);
    // early_ counts left and right samples singly, hence the 2: a reserve of 0.1 s at 44100 Hz is
    // 8820 of them.
    if (early_.size() < reserveSeconds_ * 2 * frequency) return;
    if (!Open()) {
      early_.clear();
      return;
    }
    samples = early_.data();
    count = early_.size();
  }
  SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(int16_t)));
  // Cleared only after SDL has copied the data, because samples may point into early_.
  early_.clear();
  Service();
}

void SoundDevice::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  running_ = false;
}

double SoundDevice::QueuedSeconds() const {
  if (device_ == 0) return early_.size() / (2.0 * std::max<double>(1, rateMilliHz_ / 1000.0));
  return static_cast<double>(SDL_GetQueuedAudioSize(device_)) / (kBytesPerFrame * frequency_);
}

std::optional<uint64_t> SoundDevice::UnplayedBytes() const {
  if (device_ == 0) {
    if (early_.empty()) return std::nullopt;
    return early_.size() * sizeof(int16_t);
  }
  Uint32 queued = SDL_GetQueuedAudioSize(device_);
  // A paused device with sound queued still counts as waiting to play; a running one with an empty
  // queue gives 0 until Service pauses it.
  if (!running_ && queued == 0) return std::nullopt;
  return queued;
}

void SoundDevice::Service() {
  if (device_ == 0) return;
  Uint32 queued = SDL_GetQueuedAudioSize(device_);
  // Between empty and the reserve neither branch acts, so a level hovering there does not switch
  // the device on and off.
  if (!running_ && queued >= reserveSeconds_ * kBytesPerFrame * frequency_) {
    SDL_PauseAudioDevice(device_, 0);
    running_ = true;
  } else if (running_ && queued == 0) {
    SDL_PauseAudioDevice(device_, 1);
    running_ = false;
  }
}

void SoundDevice::Play(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  if (stopped_ || failed_ || count == 0) return;
  // Sound of the old rate has to play out before rateMilliHz_ is overwritten, since Open and the
  // sizes of early_ are reckoned from it.
  if (open() && rateMilliHz != rateMilliHz_) Drain();
  rateMilliHz_ = rateMilliHz;

  samples_.clear();
  fifo_.Take(bytes, count, attenuation, samples_);
  if (samples_.empty()) return;

  // A clock that does not follow the device would queue sound without end.
  int64_t giveUp = WallNow() + 5'000'000'000;
  // Service runs inside the wait so that a device still paused can start and empty the queue.
  // After five seconds the sound is queued regardless.
  while (QueuedSeconds() > limitSeconds_ && WallNow() < giveUp) {
    Service();
    SDL_Delay(2);
  }
  Queue(samples_.data(), samples_.size());
}

void SoundDevice::Drain() {
  // Sound shorter than the reserve has not opened the device yet. Opening it first makes Queue
  // send early_ straight on instead of appending it to itself.
  if (device_ == 0 && !early_.empty() && Open()) Queue(early_.data(), early_.size());
  early_.clear();
  if (device_ == 0) return;
  // Service would leave a queue below the reserve paused, so the last sound is started here.
  if (SDL_GetQueuedAudioSize(device_) > 0 && !running_) {
    SDL_PauseAudioDevice(device_, 0);
    running_ = true;
  }
  // The allowance is the queue's own playing time plus one second: 0.2 s queued gives up after 1.2
  // s.
  int64_t giveUp = WallNow() + static_cast<int64_t>((QueuedSeconds() + 1.0) * 1e9);
  while (SDL_GetQueuedAudioSize(device_) > 0 && WallNow() < giveUp) SDL_Delay(2);
  // What the device holds in its own buffer plays out before it closes.
  SDL_Delay(static_cast<Uint32>(1000 * 2 * BufferFrames(frequency_) / frequency_ + 1));
  Close();
}

void SoundDevice::Stop() {
  // Set for good, so a later Play returns before it can reopen the device.
  stopped_ = true;
  early_.clear();
  Close();
}

}  // namespace kinema::host
