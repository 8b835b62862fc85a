#include "media/media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "media/standard_streams.h"

namespace kinema::tools {

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

namespace {

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// `path` "-" is standard input.
Status OpenInput(const std::string& path, AVDictionary** options, FormatPtr& format) {
  std::string opened = path;
  if (path == "-") {
    opened = KINEMA_TRY(StandardInputPath());
  }
  AVFormatContext* raw = nullptr;
  int result = avformat_open_input(&raw, opened.c_str(), nullptr, options);
  if (result < 0) return Error::Input(InputName(path) + ": cannot read: " + AvErrorText(result), path);
  format.reset(raw);
  result = avformat_find_stream_info(raw, nullptr);
  if (result < 0) return Error::Input(InputName(path) + ": cannot read: " + AvErrorText(result), path);
  return {};
}

// The decoder of the input's best stream of `type`: false where it has none.
kinema::Result<bool> OpenDecoder(const std::string& path, AVFormatContext* format, AVMediaType type, int& streamIndex,
                         CodecPtr& codec, unsigned threads) {
  const AVCodec* decoder = nullptr;
  streamIndex = av_find_best_stream(format, type, -1, -1, &decoder, 0);
  if (streamIndex < 0) return false;
  // The other streams are not read at all (not even copied into packets).
  for (unsigned k = 0; k < format->nb_streams; ++k) {
    if (static_cast<int>(k) != streamIndex) format->streams[k]->discard = AVDISCARD_ALL;
  }
  codec.reset(avcodec_alloc_context3(decoder));
  const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
  avcodec_parameters_to_context(codec.get(), parameters);
  codec->thread_count = static_cast<int>(threads);
  int result = avcodec_open2(codec.get(), decoder, nullptr);
  if (result < 0) {
    codec.reset();
    return Error::Input(InputName(path) + ": cannot decode its " + (type == AVMEDIA_TYPE_VIDEO ? "pictures: " : "sound: ") +
                            AvErrorText(result),
                        path);
  }
  return true;
}

// Decoded frames of one stream, one at a time.
class FrameStream {
 public:
  void Attach(AVFormatContext* format, AVCodecContext* codec, int streamIndex) {
    format_ = format;
    codec_ = codec;
    stream_ = streamIndex;
  }
  // 1: a frame in `frame`; 0: the end; <0: an error.
  int Next(AVFrame* frame) {
    for (;;) {
      int result = avcodec_receive_frame(codec_, frame);
      if (result == 0) return 1;
      if (result == AVERROR_EOF) return 0;
      if (result != AVERROR(EAGAIN)) return result;
      if (drained_) return 0;
      result = av_read_frame(format_, packet_.get());
      if (result == AVERROR_EOF) {
        drained_ = true;
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (result < 0) return result;
      // An empty packet (a FLAC coder's last word, its new header, in a NUT
      // stream) holds nothing to decode.
      if (packet_->stream_index == stream_ && packet_->size > 0) {
        result = avcodec_send_packet(codec_, packet_.get());
        av_packet_unref(packet_.get());
        if (result < 0 && result != AVERROR(EAGAIN)) return result;
      } else {
        av_packet_unref(packet_.get());
      }
    }
  }

 private:
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  int stream_ = -1;
  bool drained_ = false;
  PacketPtr packet_{av_packet_alloc()};
};

// The CPU time this thread has taken, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Threads that decode the input's pictures, of at most `threads`. Frame
// threads hand each picture on a frame later and cost every picture their
// hand-over, which the MPEG-4 family's decoders make long (each copies its
// whole state for every picture): measured beside the scaling and coding,
// one thread decodes faster than any count below about 2.5 ms a picture,
// MPEG-4 up to 1920 x 1080 and H.264 up to 1280 x 720 among them; above
// that, H.264 at 1920 x 1080 (5 ms) on eight threads takes two thirds of
// one's time. Neither the size nor the codec tells a picture's time, so the
// first pictures are decoded apart on one thread and timed. The pictures
// are the same for any count.
unsigned DecodingThreads(const std::string& path, AVDictionary* inputOptions, unsigned threads) {
  if (threads <= 1) return 1;
  constexpr int kTimed = 8;               // pictures timed, after the first
  constexpr double kLongest = 0.25;       // seconds of probing at most
  constexpr double kOneThread = 0.0025;   // a picture's decoding time up to which one thread is faster
  constexpr double kPerThread = 0.0005;   // above that, a thread for each 0.5 ms of it
  AVDictionary* options = nullptr;
  av_dict_copy(&options, inputOptions, 0);
  FormatPtr format;
  const Status opened = OpenInput(path, &options, format);
  av_dict_free(&options);
  int stream = -1;
  CodecPtr codec;
  if (!opened) return 1;
  kinema::Result<bool> decoding = OpenDecoder(path, format.get(), AVMEDIA_TYPE_VIDEO, stream, codec, 1);
  if (!decoding || !*decoding) return 1;
  FrameStream frames;
  frames.Attach(format.get(), codec.get(), stream);
  FramePtr frame{av_frame_alloc()};
  if (frames.Next(frame.get()) != 1) return 1;
  const double start = ThreadSeconds();
  int timed = 0;
  double spent = 0;
  while (timed < kTimed && spent < kLongest && frames.Next(frame.get()) == 1) {
    ++timed;
    spent = ThreadSeconds() - start;
  }
  if (timed == 0) return 1;
  const double perPicture = spent / timed;
  if (perPicture < kOneThread) return 1;
  return static_cast<unsigned>(std::clamp<double>(std::floor(perPicture / kPerThread), 2, threads));
}

}  // namespace

namespace {

// Scales a decoded picture to width x height RGB, fitted as `fit` says.
bool ScalePicture(const AVFrame* f, int width, int height, VideoSource::Fit fit, double displayAspect,
                  SwsContext*& scaler, std::vector<uint8_t>& fitted, std::vector<uint8_t>& rgb) {
  // The region of the film picture that the input fills, and the size that
  // the input is scaled to before it is placed there.
  int scaledWidth = width, scaledHeight = height, left = 0, top = 0;
  const AVRational sar = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
  // A picture of the film's own size with square pixels (such as a film's
  // exported frames) is made for the film: taken pixel for pixel.
  const bool filmsOwnSize = f->width == width && f->height == height && sar.num == sar.den;
  if (fit != VideoSource::Fit::Stretch && !filmsOwnSize && displayAspect > 0 && f->width > 0 && f->height > 0) {
    const double inputAspect = f->width * av_q2d(sar) / f->height;
    const double ratio = inputAspect / displayAspect;  // above 1: the input is wider
    const bool wider = ratio > 1;
    // Pad keeps the whole input inside; crop fills the whole picture.
    if ((fit == VideoSource::Fit::Pad) == wider) {
      scaledHeight = std::max(1, static_cast<int>(std::lround(height / ratio)));
    } else {
      scaledWidth = std::max(1, static_cast<int>(std::lround(width * ratio)));
    }
    left = (width - scaledWidth) / 2;
    top = (height - scaledHeight) / 2;
  }
  scaler = sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), scaledWidth,
                                scaledHeight, AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                nullptr, nullptr, nullptr);
  if (scaler == nullptr) return false;
  std::vector<uint8_t>& scaled = scaledWidth == width && scaledHeight == height ? rgb : fitted;
  scaled.resize(static_cast<size_t>(scaledWidth) * scaledHeight * 3);
  uint8_t* planes[1] = {scaled.data()};
  int strides[1] = {scaledWidth * 3};
  sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides);
  if (&scaled != &rgb) {
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
      const int sy = y - top;
      if (sy < 0 || sy >= scaledHeight) continue;
      for (int x = 0; x < width; ++x) {
        const int sx = x - left;
        if (sx < 0 || sx >= scaledWidth) continue;
        std::memcpy(&rgb[(static_cast<size_t>(y) * width + x) * 3], &scaled[(static_cast<size_t>(sy) * scaledWidth + sx) * 3], 3);
      }
    }
  }
  return true;
}

}  // namespace

struct VideoSource::State {
  std::string path;
  unsigned threadCount = 1;
  FormatPtr format;
  CodecPtr codec;
  int streamIndex = -1;
  FrameStream frames;
  double timeBase = 0;
  double rate = 0;  // film frames a second
  FramePtr current{av_frame_alloc()}, pending{av_frame_alloc()};
  bool haveCurrent = false, havePending = false, ended = false;
  double currentTime = 0, currentDuration = 0, pendingTime = 0, firstTime = 0;
  bool haveFirst = false;
  double inputFrameDuration = 0;
  int64_t index = 0;
  // Known from Open on, so that they never touch what the decoding thread uses.
  int width = 0, height = 0;
  uint64_t estimatedPictures = 0;
  std::string description;

  // Pictures are decoded on one thread and scaled on a few others, a few
  // frames ahead of the caller; Next takes them in order. They go from
  // thread to thread in batches of consecutive pictures: a thread woken for
  // each picture costs the waker a system call and the woken one a switch,
  // which on small pictures is as long as the picture's own work.
  struct Result {
    std::vector<uint8_t> rgb;
    bool ok = false;
  };
  struct Batch {
    int64_t first = 0;  // the number of its first picture
    std::vector<FramePtr> pictures;
  };
  std::mutex mutex;
  // Each waits on its own: the decoder for room, the scalers for work, Next
  // for the picture it gives next.
  std::condition_variable room, work, ready;
  bool started = false, stopping = false, decodingEnded = false;
  int pictureWidth = 0, pictureHeight = 0;
  Fit fit = Fit::Stretch;
  double displayAspect = 0;
  int64_t picked = 0;      // pictures chosen for the film so far
  int64_t taken = 0;       // pictures taken from `scaled` by Next
  std::optional<Error> endError;  // why decoding stopped at picture `picked`; none at the end
  std::deque<Batch> toScale;
  std::map<int64_t, std::vector<Result>> scaled;  // by the number of each batch's first picture
  std::deque<Result> given;  // taken by Next, to be given one at a time; only Next's thread touches it
  std::vector<std::thread> threads;
  size_t batch = 1;  // pictures a batch
  size_t ahead = 4;  // pictures decoded or scaled but not yet taken

  // One thread (threadCount 1): Next decodes and scales each picture itself,
  // with this scaler.
  SwsContext* inlineScaler = nullptr;
  std::vector<uint8_t> inlineFitted;

  ~State() {
    Stop();
    sws_freeContext(inlineScaler);
  }

  double TimeOf(const AVFrame* f) {
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    double t = ts == AV_NOPTS_VALUE ? static_cast<double>(index) * inputFrameDuration : ts * timeBase;
    if (!haveFirst) {
      firstTime = t;
      haveFirst = true;
    }
    return t - firstTime;
  }
  // Reads the next decoded picture into `pending`; false at the end.
  kinema::Result<bool> Advance() {
    if (ended) return false;
    int result = frames.Next(pending.get());
    if (result < 0) {
      ended = true;
      return Error::Input(path + ": cannot decode: " + AvErrorText(result));
    }
    if (result == 0) {
      ended = true;
      return false;
    }
    pendingTime = TimeOf(pending.get());
    havePending = true;
    return true;
  }
  // The input picture showing at the next film frame; false at the end of
  // the input.
  kinema::Result<bool> Pick(FramePtr& picture) {
    // Containers round their timestamps (Matroska to the millisecond): a
    // picture a little late for its frame still belongs to it.
    const double slack = 0.25 * std::min(inputFrameDuration, 1.0 / rate);
    const double target = static_cast<double>(index) / rate + slack;
    while (havePending && pendingTime <= target) {
      std::swap(current, pending);
      haveCurrent = true;
      currentTime = pendingTime;
      const double duration = current->pkt_duration > 0 ? current->pkt_duration * timeBase : inputFrameDuration;
      currentDuration = duration;
      havePending = false;
      av_frame_unref(pending.get());
      KINEMA_TRY(Advance());
    }
    if (!haveCurrent) {
      // The first picture comes later than the film's start: show it from there.
      if (!havePending) return false;
      std::swap(current, pending);
      haveCurrent = true;
      currentTime = 0;
      currentDuration = inputFrameDuration;
      havePending = false;
      KINEMA_TRY(Advance());
    }
    if (!havePending && target > currentTime + currentDuration) return false;
    picture.reset(av_frame_clone(current.get()));
    if (!picture) return Error::Resource(path + ": out of memory");
    ++index;
    return true;
  }

  void Start(int width, int height) {
    started = true;
    pictureWidth = width;
    pictureHeight = height;
    if (threadCount <= 1) return;  // on the caller's thread: Next
    // Scaling is the longest part of a large picture's way: half the threads.
    const unsigned scalers = std::clamp(threadCount / 2, 1u, 8u);
    batch = scalers == 1 ? 1 : 4;
    ahead = 4 * size_t{scalers} + 4;  // a whole number of batches
    threads.emplace_back([this] { Decode(); });
    for (unsigned t = 0; t < scalers; ++t) threads.emplace_back([this] { Scale(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    room.notify_all();
    work.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }
  void Decode() {
    Batch next;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      room.wait(lock, [this] { return stopping || static_cast<size_t>(picked - taken) + batch <= ahead; });
      if (stopping) return;
      lock.unlock();
      next.first = picked;
      next.pictures.clear();
      kinema::Result<bool> got = true;
      while (next.pictures.size() < batch) {
        FramePtr picture;
        got = Pick(picture);
        if (!got || !*got) break;
        next.pictures.push_back(std::move(picture));
      }
      lock.lock();
      picked += static_cast<int64_t>(next.pictures.size());
      if (!next.pictures.empty()) toScale.push_back(std::move(next));
      if (!got || !*got) {
        decodingEnded = true;
        if (!got) endError = got.error();
        work.notify_all();
        ready.notify_all();
        return;
      }
      work.notify_one();
    }
  }
  void Scale() {
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> fitted;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work.wait(lock, [this] { return stopping || decodingEnded || !toScale.empty(); });
      if (stopping || toScale.empty()) break;
      Batch pictures = std::move(toScale.front());
      toScale.pop_front();
      lock.unlock();
      std::vector<Result> results(pictures.pictures.size());
      for (size_t k = 0; k < results.size(); ++k) {
        results[k].ok = ScalePicture(pictures.pictures[k].get(), pictureWidth, pictureHeight, fit, displayAspect, scaler,
                                     fitted, results[k].rgb);
        pictures.pictures[k].reset();
      }
      lock.lock();
      scaled[pictures.first] = std::move(results);
      if (pictures.first == taken) ready.notify_one();
    }
    lock.unlock();
    sws_freeContext(scaler);
  }
};

VideoSource::VideoSource() : state_(std::make_unique<State>()) {}
VideoSource::~VideoSource() = default;

uint64_t VideoSource::EstimatedPictures() const { return state_->estimatedPictures; }
int VideoSource::inputWidth() const { return state_->width; }
int VideoSource::inputHeight() const { return state_->height; }
std::string VideoSource::description() const { return state_->description; }

Status VideoSource::Open(const std::string& path, int rateNum, int rateDen) {
  State& s = *state_;
  s.path = InputName(path);
  s.threadCount = threads_;
  s.rate = static_cast<double>(rateNum) / rateDen;
  AVDictionary* options = nullptr;
  // Image sequences and single images: one picture a film frame.
  av_dict_set(&options, "framerate", (std::to_string(rateNum) + "/" + std::to_string(rateDen)).c_str(), 0);
  const unsigned decodingThreads = DecodingThreads(path, options, s.threadCount);
  const Status opened = OpenInput(path, &options, s.format);
  av_dict_free(&options);
  KINEMA_TRY(opened);
  const bool decoding =
      KINEMA_TRY(OpenDecoder(path, s.format.get(), AVMEDIA_TYPE_VIDEO, s.streamIndex, s.codec, decodingThreads));
  if (!decoding) return Error::Input(s.path + ": has no pictures", path);
  AVStream* stream = s.format->streams[s.streamIndex];
  s.timeBase = av_q2d(stream->time_base);
  AVRational frameRate = av_guess_frame_rate(s.format.get(), stream, nullptr);
  s.inputFrameDuration = frameRate.num > 0 ? av_q2d(av_inv_q(frameRate)) : 1.0 / s.rate;
  s.frames.Attach(s.format.get(), s.codec.get(), s.streamIndex);
  if (!KINEMA_TRY(s.Advance())) return Error::Input(s.path + ": has no pictures", path);
  s.width = s.codec->width;
  s.height = s.codec->height;
  s.description = std::string(s.format->iformat->name) + ", " + std::to_string(s.width) + " x " + std::to_string(s.height);
  double seconds = 0;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) seconds = stream->duration * s.timeBase;
  else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0) seconds = s.format->duration / double{AV_TIME_BASE};
  else if (stream->nb_frames > 0) seconds = static_cast<double>(stream->nb_frames) * s.inputFrameDuration;
  s.estimatedPictures = seconds > 0 ? static_cast<uint64_t>(std::ceil(seconds * s.rate - 1e-6)) : 0;
  return {};
}

kinema::Result<bool> VideoSource::Next(int width, int height, std::vector<uint8_t>& rgb) {
  State& s = *state_;
  if (!s.format) return false;
  if (!s.started) {
    s.fit = fit_;
    s.displayAspect = displayAspect_;
    s.Start(width, height);
  }
  if (width != s.pictureWidth || height != s.pictureHeight) {
    return Error::Input(s.path + ": pictures were asked for at " + std::to_string(width) + " x " +
                        std::to_string(height) + " after " + std::to_string(s.pictureWidth) + " x " +
                        std::to_string(s.pictureHeight));
  }
  if (s.threadCount <= 1) {
    // One thread for every stage: the picture is picked, decoded and scaled here.
    FramePtr picture;
    const kinema::Result<bool> got = s.Pick(picture);
    if (!got) return got.error();
    if (!*got) return false;
    if (!ScalePicture(picture.get(), s.pictureWidth, s.pictureHeight, s.fit, s.displayAspect, s.inlineScaler,
                      s.inlineFitted, rgb)) {
      return Error::Input(s.path + ": cannot convert its pictures");
    }
    return true;
  }
  if (s.given.empty()) {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.ready.wait(lock, [&] { return s.scaled.count(s.taken) != 0 || (s.decodingEnded && s.taken == s.picked); });
    auto found = s.scaled.find(s.taken);
    if (found == s.scaled.end()) {
      if (s.endError) return *s.endError;
      return false;
    }
    for (State::Result& result : found->second) s.given.push_back(std::move(result));
    s.taken += static_cast<int64_t>(found->second.size());
    s.scaled.erase(found);
    // The decoder, once it waits for room, is woken when half the queue is
    // free, to fill it in one go.
    const bool wake = static_cast<size_t>(s.picked - s.taken) <= s.ahead / 2;
    lock.unlock();
    if (wake) s.room.notify_one();
  }
  State::Result& next = s.given.front();
  if (!next.ok) return Error::Input(s.path + ": cannot convert its pictures");
  rgb = std::move(next.rgb);
  s.given.pop_front();
  return true;
}

namespace {

bool IsFloatingPoint(AVSampleFormat format) {
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

}  // namespace

struct SoundStream::State {
  std::string path;
  int channels = 1;
  FormatPtr format;
  CodecPtr codec;
  int streamIndex = -1;
  FrameStream frames;
  FramePtr frame{av_frame_alloc()};
  std::unique_ptr<SwrContext, SwrFree> resampler;
  AVChannelLayout outLayout{};
  int rate = 0;
  bool floating = false, ended = false;
  uint64_t clipped = 0;
  std::vector<double> wide;

  // The resampler's output for `inputCount` samples of `input` (none: its
  // last ones) appended to the part; how many came, or <= 0.
  int Convert(const uint8_t** input, int inputCount, std::vector<int16_t>& samples, std::vector<float>& beyond) {
    const int room = swr_get_out_samples(resampler.get(), inputCount) + 16;
    const size_t size = static_cast<size_t>(room) * channels;
    const size_t start = samples.size();
    uint8_t* out[1] = {};
    if (floating) {
      wide.resize(size);
      out[0] = reinterpret_cast<uint8_t*>(wide.data());
    } else {
      samples.resize(start + size);
      out[0] = reinterpret_cast<uint8_t*>(samples.data() + start);
    }
    const int got = swr_convert(resampler.get(), out, room, input, inputCount);
    const size_t count = got > 0 ? static_cast<size_t>(got) * channels : 0;
    if (!floating) {
      samples.resize(start + count);
      return got;
    }
    samples.resize(start + count);
    for (size_t k = 0; k < count; ++k) {
      const double level = std::nearbyint(wide[k] * 32768);
      if (level > 32767 || level < -32768) {
        // The first sample beyond full scale: those before it in the part
        // are as their 16-bit samples say.
        if (clipped == 0) {
          beyond.reserve(samples.size());
          for (size_t before = 0; before < start + k; ++before) beyond.push_back(samples[before] / 32768.0f);
        }
        ++clipped;
      }
      samples[start + k] = static_cast<int16_t>(std::clamp(level, -32768.0, 32767.0));
      if (clipped != 0) beyond.push_back(static_cast<float>(wide[k]));
    }
    return got;
  }
};

SoundStream::SoundStream() : state_(std::make_unique<State>()) {}
SoundStream::~SoundStream() = default;

kinema::Result<bool> SoundStream::Open(const std::string& path, int rate, int channels) {
  State& s = *state_;
  s.path = path;
  s.rate = rate;
  s.channels = channels;
  KINEMA_TRY(OpenInput(path, nullptr, s.format));
  kinema::Result<bool> decoding = OpenDecoder(path, s.format.get(), AVMEDIA_TYPE_AUDIO, s.streamIndex, s.codec, 1);
  if (!decoding || !*decoding) {
    s.format.reset();
    return decoding;
  }
  s.frames.Attach(s.format.get(), s.codec.get(), s.streamIndex);
  av_channel_layout_default(&s.outLayout, channels);
  return true;
}

// Floating-point sound can go beyond full scale. It is resampled to doubles
// (the resampler works in the input's own precision either way) and made
// 16-bit here as the resampler would have made it: rounded to the nearest,
// ties to even, and clipped.
kinema::Result<bool> SoundStream::Next(std::vector<int16_t>& samples, std::vector<float>& beyond) {
  State& s = *state_;
  samples.clear();
  beyond.clear();
  while (samples.empty()) {
    if (s.ended || !s.format) return false;
    const int result = s.frames.Next(s.frame.get());
    if (result < 0) {
      s.ended = true;
      return Error::Input(InputName(s.path) + ": cannot decode its sound: " + AvErrorText(result), s.path);
    }
    if (result == 0) {
      s.ended = true;
      if (s.resampler) {
        while (s.Convert(nullptr, 0, samples, beyond) > 0) {
        }
      }
      return !samples.empty();
    }
    if (!s.resampler) {
      const AVSampleFormat inFormat = static_cast<AVSampleFormat>(s.frame->format);
      s.floating = IsFloatingPoint(inFormat);
      SwrContext* raw = nullptr;
      if (swr_alloc_set_opts2(&raw, &s.outLayout, s.floating ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_S16, s.rate,
                              &s.frame->ch_layout, inFormat, s.frame->sample_rate, 0, nullptr) < 0 ||
          // Channels mixed down are scaled as for 16-bit output, so that
          // the mix is as loud as the 16-bit one.
          (s.floating && av_opt_set_double(raw, "rematrix_maxval", 1.0, 0) < 0) || swr_init(raw) < 0) {
        swr_free(&raw);
        s.ended = true;
        return Error::Input(InputName(s.path) + ": cannot resample its sound", s.path);
      }
      s.resampler.reset(raw);
    }
    s.Convert(const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples, samples, beyond);
    av_frame_unref(s.frame.get());
  }
  return true;
}

kinema::Result<bool> ReadAllSound(const std::string& path, int rate, int channels, std::vector<int16_t>& samples,
                                  std::vector<float>* beyond) {
  samples.clear();
  if (beyond != nullptr) beyond->clear();
  SoundStream stream;
  kinema::Result<bool> found = stream.Open(path, rate, channels);
  if (!found || !*found) return found;
  std::vector<int16_t> part;
  std::vector<float> values, partValues;
  for (;;) {
    if (!KINEMA_TRY(stream.Next(part, partValues))) break;
    if (!partValues.empty() && values.empty()) {
      values.reserve(samples.size() + part.size());
      for (int16_t sample : samples) values.push_back(sample / 32768.0f);
    }
    samples.insert(samples.end(), part.begin(), part.end());
    values.insert(values.end(), partValues.begin(), partValues.end());
  }
  if (beyond != nullptr) beyond->swap(values);
  return true;
}

Status ResampleSound(const std::vector<int16_t>& input, int inputRate, int inputChannels, int rate, int channels,
                     std::vector<int16_t>& output) {
  if (inputRate == rate && inputChannels == channels) {
    output = input;
    return {};
  }
  AVChannelLayout inLayout, outLayout;
  av_channel_layout_default(&inLayout, inputChannels);
  av_channel_layout_default(&outLayout, channels);
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout, AV_SAMPLE_FMT_S16, inputRate, 0,
                          nullptr) < 0 ||
      swr_init(raw) < 0) {
    swr_free(&raw);
    return Error::Input("cannot resample the sound");
  }
  std::unique_ptr<SwrContext, SwrFree> resampler(raw);
  const int count = static_cast<int>(input.size() / static_cast<size_t>(inputChannels));
  const int room = swr_get_out_samples(raw, count) + 64;
  output.assign(static_cast<size_t>(room) * channels, 0);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(output.data())};
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(input.data())};
  int got = swr_convert(raw, out, room, in, count);
  if (got < 0) return Error::Input("cannot resample the sound");
  uint8_t* rest[1] = {reinterpret_cast<uint8_t*>(output.data() + static_cast<size_t>(got) * channels)};
  const int flushed = swr_convert(raw, rest, room - got, nullptr, 0);
  if (flushed > 0) got += flushed;
  output.resize(static_cast<size_t>(got) * channels);
  return {};
}

}  // namespace kinema::tools
