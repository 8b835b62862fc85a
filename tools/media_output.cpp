/*
 * Turns 16-bit screen pixels into packed RGB pictures and hands them to a pool of PNG threads or
 * to an FFmpeg video writer. The pool shares one bounded queue under a mutex, so a fast producer
 * waits for the disk. The video writer takes its calls in the order Open, AddPicture and AddSound
 * as they come, then Finish. Pictures are scaled to the encoder's format; sound is resampled and
 * gathered in a FIFO until a whole encoder frame is there. Both paths end in Send and Drain, which
 * move packets into the container.
 */
#include "media_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "film/png_file.h"
#include "film/wav_file.h"
#include "media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kinema::tools {

// This must agree with the widening in ScreenPixelsToRgb: width / 4, rounded down, is the number
// of whole groups of four, and each group gains one pixel. So 320 becomes 400, and 10 becomes 12,
// its last two pixels making no whole group.
int OutputWidth(int width, bool aspect, int scale) { return (aspect ? width + width / 4 : width) * scale; }

// Builds each line once, unpacked and widened, then copies it into `scale` rows of the output. The
// input must hold width * height * 2 bytes with no padding between lines, and `scale` must be at
// least 1.
void ScreenPixelsToRgb(const uint8_t* screenPixels, int width, int height, bool aspect, int scale, RgbPicture& out) {
  const int wide = aspect ? width + width / 4 : width;
  out.width = wide * scale;
  out.height = height * scale;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  std::vector<uint8_t> line(static_cast<size_t>(wide) * 3);
  for (int y = 0; y < height; ++y) {
    uint8_t* to = line.data();
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = screenPixels + (static_cast<size_t>(y) * width + x) * 2;
      // The low byte comes first: bytes 00 7C give 0x7C00, so red is 31 and the other two fields
      // are 0.
      const unsigned value = p[0] | p[1] << 8;
      const unsigned red = value >> 10 & 31, green = value >> 5 & 31, blue = value & 31;
      // Copying the top bits into the low ones spreads 0..31 over the full 0..255: 31 gives 248 |
      // 7 = 255, 16 gives 128 | 4 = 132. A plain shift would stop at 248.
      to[0] = static_cast<uint8_t>(red << 3 | red >> 2);
      to[1] = static_cast<uint8_t>(green << 3 | green >> 2);
      to[2] = static_cast<uint8_t>(blue << 3 | blue >> 2);
      to += 3;
      // The aspect writers repeat the last pixel of every whole group of four.
      if (aspect && x % 4 == 3) {
        std::memcpy(to, to - 3, 3);
        to += 3;
      }
    }
    for (int sy = 0; sy < scale; ++sy) {
      // The product is formed in size_t from its first factor on, so large scales do not overflow
      // an int.
      uint8_t* row = out.rgb.data() + (static_cast<size_t>(y) * scale + sy) * out.width * 3;
      if (scale == 1) {
        std::memcpy(row, line.data(), line.size());
        continue;
      }
      for (int x = 0; x < wide; ++x) {
        for (int sx = 0; sx < scale; ++sx) std::memcpy(row + (static_cast<size_t>(x) * scale + sx) * 3, &line[x * 3], 3);
      }
    }
  }
}

bool WriteWav(const std::string& path, int rateHz, const std::vector<int16_t>& samples, std::string& error) {
  // A plain WAV, or RF64 for data beyond RIFF's 4 GiB, as the player writes it.
  film::WavWriter wav(path);
  // The size passed is the number of 16-bit values, left and right counted separately, not of
  // stereo pairs. The outcome is taken from Close alone.
  wav.WriteSamples(samples.data(), samples.size(), static_cast<uint32_t>(rateHz));
  return wav.Close(&error);
}

// hardware_concurrency may return 0 when the number is unknown, hence the floor of one thread; 16
// cores give the cap of 8. The threads start in the body, when the queue, the flags and the mutex
// they use are already initialized.
PngWriterPool::PngWriterPool() {
  const unsigned count = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

// A std::thread destroyed while joinable ends the process, so the workers are joined here even if
// the owner left early. Pictures still queued are written first, and an error is dropped; call
// Finish to learn of it.
PngWriterPool::~PngWriterPool() {
  std::string ignored;
  Finish(ignored);
}

// Blocks while four pictures per worker are waiting (32 with 8 workers), which bounds the memory
// that pictures take. Call it before Finish: once workers_ is cleared the limit is 0 and the wait
// would not end.
void PngWriterPool::Add(std::string path, RgbPicture picture) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return queue_.size() < 4 * workers_.size(); });
  queue_.emplace_back(std::move(path), std::move(picture));
  ready_.notify_one();
}

void PngWriterPool::Work() {
  for (;;) {
    std::pair<std::string, RgbPicture> job;
    {
      // The lock covers just the taking of a job; compressing and writing happen outside it, so
      // the workers run in parallel.
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      // An empty queue here means that closing_ is set. Testing the queue rather than the flag
      // lets the workers finish what is queued before they leave.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      room_.notify_one();
    }
    film::RgbImage image;
    image.width = job.second.width;
    image.height = job.second.height;
    image.rgb = std::move(job.second.rgb);
    std::string error;
    if (!film::WritePng(job.first, image, &error)) {
      std::lock_guard lock(mutex_);
      // Several workers can fail at about the same time; the first message is kept.
      if (error_.empty()) error_ = error;
      queue_.clear();  // the first failure ends the export
      // Clearing the queue frees many places at once, so every waiting Add is woken, not just one.
      room_.notify_all();
    }
  }
}

bool PngWriterPool::Failed() {
  std::lock_guard lock(mutex_);
  return !error_.empty();
}

// May be called again, as the destructor does: the second call finds no workers and gives the same
// result. `error` is overwritten in either case, with an empty text on success.
bool PngWriterPool::Finish(std::string& error) {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so that a worker cannot test the flag, miss the notification and then
    // sleep for good.
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  // No lock is needed to read error_ now, as the threads that wrote it have been joined.
  error = error_;
  return error_.empty();
}

namespace {

// Owns the codec context but not the stream, which belongs to the format context and goes with it.
struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&codec); }
};

// `wanted` is in order of preference and must not be empty. An encoder without a list gets the
// first wish; one that supports none of the wishes gets its own first format, and the scaler
// converts to whatever is chosen.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, std::initializer_list<AVPixelFormat> wanted) {
  if (codec->pix_fmts == nullptr) return *wanted.begin();
  for (AVPixelFormat want : wanted) {
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
      if (*f == want) return want;
    }
  }
  return codec->pix_fmts[0];
}

}  // namespace

struct VideoWriter::State {
  std::string path;
  AVFormatContext* format = nullptr;
  Encoder video, audio;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // Holds converted sound between calls, since the resampler gives blocks of varying length while
  // many encoders want a fixed one.
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Both counters are the timestamp of the next frame in its codec's time base: one picture, or
  // one sample per channel.
  int64_t pictures = 0;
  int64_t soundSamples = 0;
  int soundRate = 0;
  bool headerWritten = false;
  bool finished = false;
  std::string codecNames;
  ~State() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    if (fifo != nullptr) av_audio_fifo_free(fifo);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (format != nullptr) {
      // Reached when Finish was not called or stopped early. The trailer may follow only a written
      // header, and must come before the file is closed because it writes to it.
      if (headerWritten && !finished) av_write_trailer(format);
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Moves every packet that is ready into the container. EAGAIN means that the encoder wants more
  // input and EOF that it has been flushed; both are a normal end here.
  bool Drain(Encoder& e, std::string& error) {
    for (;;) {
      int result = avcodec_receive_packet(e.codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) {
        error = path + ": cannot encode: " + AvErrorText(result);
        return false;
      }
      // Writing the header may change the stream's time base, so timestamps are converted for each
      // packet: picture 30 at 1/15 s becomes 2000 in a container that counts milliseconds.
      av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
      packet->stream_index = e.stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, ready for the next
      // round.
      result = av_interleaved_write_frame(format, packet);
      if (result < 0) {
        error = path + ": cannot write: " + AvErrorText(result);
        return false;
      }
    }
  }
  // A null frame tells the encoder that its input has ended, and Drain then collects the packets
  // it held back. No more frames may follow for that encoder.
  bool Send(Encoder& e, AVFrame* f, std::string& error) {
    int result = avcodec_send_frame(e.codec, f);
    if (result < 0) {
      error = path + ": cannot encode: " + AvErrorText(result);
      return false;
    }
    return Drain(e, error);
  }
  // Cuts the FIFO into encoder frames. With a frame size of 1024, 2500 waiting samples make two
  // frames and leave 452 for the next call; `flush` sends that rest as a short frame, which
  // fixed-size encoders accept only as their last. A frame size of 0 means any length will do.
  bool SendSound(bool flush, std::string& error) {
    const int size = audio.codec->frame_size > 0 ? audio.codec->frame_size : 4096;
    while (av_audio_fifo_size(fifo) >= size || (flush && av_audio_fifo_size(fifo) > 0)) {
      const int count = std::min(size, av_audio_fifo_size(fifo));
      // The frame is shared with AddPicture, so its old fields and buffer are dropped first. The
      // encoder may still hold its own reference to the old data, which is why each frame gets a
      // new buffer.
      av_frame_unref(frame);
      frame->nb_samples = count;
      frame->format = audio.codec->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &audio.codec->ch_layout);
      frame->sample_rate = audio.codec->sample_rate;
      if (av_frame_get_buffer(frame, 0) < 0) {
        error = "out of memory";
        return false;
      }
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count);
      frame->pts = soundSamples;
      soundSamples += count;
      if (!Send(audio, frame, error)) return false;
    }
    return true;
  }
};

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {}
VideoWriter::~VideoWriter() = default;
std::string VideoWriter::description() const { return state_->codecNames; }

// Chooses and opens the encoders, adds their streams, then creates the file and writes the header.
// After a failure the parts already made stay in the state, whose destructor frees them. Meant for
// one call per object.
bool VideoWriter::Open(const std::string& path, int width, int height, int rateNum, int rateDen, int soundRateHz,
                       std::string& error) {
  State& s = *state_;
  s.path = path;
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (avformat_alloc_output_context2(&s.format, nullptr, nullptr, path.c_str()) < 0 || s.format == nullptr) {
    error = path + ": FFmpeg knows no container for this file name (try .mp4 or .mkv)";
    return false;
  }
  const std::string container = s.format->oformat->name;
  const bool matroska = container.find("matroska") != std::string::npos;
  const bool mp4 = container == "mp4" || container == "mov";
  // For MP4 the order is libx264, any other H.264 encoder, then MPEG-4, the last being noted in
  // the description. Containers other than Matroska and MP4 or MOV get FFmpeg's default codec.
  const AVCodec* videoCodec = matroska ? avcodec_find_encoder(AV_CODEC_ID_FFV1)
                              : mp4    ? avcodec_find_encoder_by_name("libx264")
                                       : avcodec_find_encoder(s.format->oformat->video_codec);
  if (videoCodec == nullptr && mp4) videoCodec = avcodec_find_encoder(AV_CODEC_ID_H264);
  std::string substitute;
  if (videoCodec == nullptr && mp4) {
    videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (videoCodec != nullptr) substitute = " (this FFmpeg has no H.264 encoder)";
  }
  if (videoCodec == nullptr) {
    error = path + ": no picture encoder for the " + container + " container in this FFmpeg";
    return false;
  }
  Encoder& v = s.video;
  v.codec = avcodec_alloc_context3(videoCodec);
  v.codec->width = width;
  v.codec->height = height;
  // One tick is one picture, so the rate is turned over: 25/2 pictures a second give 2/25 s.
  v.codec->time_base = AVRational{rateDen, rateNum};
  v.codec->framerate = AVRational{rateNum, rateDen};
  v.codec->gop_size = 60;
  // 4:2:0 keeps one colour sample for each 2x2 block, so an odd width or height takes 4:4:4
  // instead.
  const bool even = width % 2 == 0 && height % 2 == 0;
  v.codec->pix_fmt = matroska ? ChoosePixelFormat(videoCodec, {AV_PIX_FMT_GBRP, AV_PIX_FMT_0RGB32})
                              : ChoosePixelFormat(videoCodec, {even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P,
                                                               AV_PIX_FMT_YUV444P});
  // Must be set before the encoder is opened: it then puts its headers in the codec parameters,
  // where such containers look for them, and not in the packets.
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) v.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (std::string(videoCodec->name) == "libx264") {
    av_dict_set(&options, "crf", "12", 0);
    av_dict_set(&options, "preset", "medium", 0);
  }
  if (matroska) av_dict_set(&options, "level", "3", 0);
  int result = avcodec_open2(v.codec, videoCodec, &options);
  av_dict_free(&options);
  if (result < 0) {
    error = path + ": cannot open the " + videoCodec->name + " encoder: " + AvErrorText(result);
    return false;
  }
  v.stream = avformat_new_stream(s.format, nullptr);
  avcodec_parameters_from_context(v.stream->codecpar, v.codec);
  v.stream->time_base = v.codec->time_base;
  v.stream->avg_frame_rate = v.codec->framerate;
  s.codecNames = videoCodec->name + substitute;

  // Sound is dropped here rather than refused. No FIFO is made, so later AddSound calls succeed
  // and do nothing.
  if (soundRateHz > 0 && !matroska && !mp4 && s.format->oformat->audio_codec == AV_CODEC_ID_NONE) {
    s.codecNames += " (the " + container + " container holds no sound)";
    soundRateHz = 0;
  }
  if (soundRateHz > 0) {
    const AVCodec* audioCodec = matroska ? avcodec_find_encoder(AV_CODEC_ID_FLAC)
                                : mp4    ? avcodec_find_encoder(AV_CODEC_ID_AAC)
                                         : avcodec_find_encoder(s.format->oformat->audio_codec);
    if (audioCodec == nullptr) {
      error = path + ": no sound encoder for the " + container + " container in this FFmpeg";
      return false;
    }
    Encoder& a = s.audio;
    a.codec = avcodec_alloc_context3(audioCodec);
    int rate = soundRateHz;
    if (audioCodec->supported_samplerates != nullptr) {
      // AAC takes only its own list of rates: the nearest one at or above the film's.
      int best = 0;
      for (const int* r = audioCodec->supported_samplerates; *r != 0; ++r) {
        if (*r == soundRateHz) best = *r;
      }
      // Without an exact match, 37800 becomes 44100 and 46000 becomes 48000; the resampler below
      // makes up the difference.
      if (best == 0) best = soundRateHz <= 44100 ? 44100 : 48000;
      rate = best;
    }
    a.codec->sample_rate = rate;
    a.codec->sample_fmt = audioCodec->sample_fmts != nullptr ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&a.codec->ch_layout, 2);
    a.codec->time_base = AVRational{1, rate};
    a.codec->bit_rate = 192000;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) a.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(a.codec, audioCodec, nullptr);
    if (result < 0) {
      error = path + ": cannot open the " + audioCodec->name + " encoder: " + AvErrorText(result);
      return false;
    }
    a.stream = avformat_new_stream(s.format, nullptr);
    avcodec_parameters_from_context(a.stream->codecpar, a.codec);
    a.stream->time_base = a.codec->time_base;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    if (swr_alloc_set_opts2(&s.resampler, &a.codec->ch_layout, a.codec->sample_fmt, rate, &stereo, AV_SAMPLE_FMT_S16,
                            soundRateHz, 0, nullptr) < 0 ||
        swr_init(s.resampler) < 0) {
      error = path + ": cannot resample the sound";
      return false;
    }
    // 4096 is a starting size; the FIFO grows when more is written.
    s.fifo = av_audio_fifo_alloc(a.codec->sample_fmt, 2, 4096);
    s.soundRate = soundRateHz;
    s.codecNames += std::string(" + ") + audioCodec->name + " " + std::to_string(rate) + " Hz";
  }
  if (!(s.format->oformat->flags & AVFMT_NOFILE)) {
    // The file is created after both encoders have opened, so a failure up to here leaves an
    // existing file of that name untouched.
    result = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
      error = path + ": cannot write: " + AvErrorText(result);
      return false;
    }
  }
  result = avformat_write_header(s.format, nullptr);
  if (result < 0) {
    error = path + ": cannot write: " + AvErrorText(result);
    return false;
  }
  s.headerWritten = true;
  return true;
}

// Needs a successful Open. A picture of another size is scaled to the size given there, and the
// scaler is rebuilt when the size changes. Nearest-point scaling adds no blur.
bool VideoWriter::AddPicture(const RgbPicture& picture, std::string& error) {
  State& s = *state_;
  AVCodecContext* c = s.video.codec;
  s.scaler = sws_getCachedContext(s.scaler, picture.width, picture.height, AV_PIX_FMT_RGB24, c->width, c->height,
                                  c->pix_fmt, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                  nullptr);
  av_frame_unref(s.frame);
  s.frame->format = c->pix_fmt;
  s.frame->width = c->width;
  s.frame->height = c->height;
  if (s.scaler == nullptr || av_frame_get_buffer(s.frame, 0) < 0) {
    error = s.path + ": cannot convert the pictures";
    return false;
  }
  const uint8_t* planes[1] = {picture.rgb.data()};
  const int strides[1] = {picture.width * 3};
  sws_scale(s.scaler, planes, strides, 0, picture.height, s.frame->data, s.frame->linesize);
  // Time comes from the count alone, so a picture held on screen must be added once for each tick
  // it lasts.
  s.frame->pts = s.pictures++;
  return s.Send(s.video, s.frame, error);
}

// `stereo` holds left and right in turn, so 2000 values are 1000 samples per channel, the unit of
// all counts below.
bool VideoWriter::AddSound(const std::vector<int16_t>& stereo, std::string& error) {
  State& s = *state_;
  if (s.fifo == nullptr || stereo.empty()) return true;
  const int count = static_cast<int>(stereo.size() / 2);
  // An upper bound that includes samples still inside the resampler, with a little to spare;
  // swr_convert returns the number really made.
  const int room = swr_get_out_samples(s.resampler, count) + 16;
  AVFrame* converted = av_frame_alloc();
  converted->nb_samples = room;
  converted->format = s.audio.codec->sample_fmt;
  av_channel_layout_copy(&converted->ch_layout, &s.audio.codec->ch_layout);
  bool ok = av_frame_get_buffer(converted, 0) >= 0;
  if (ok) {
    const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(stereo.data())};
    const int got = swr_convert(s.resampler, converted->data, room, input, count);
    ok = got >= 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted->data), got) >= 0;
  }
  av_frame_free(&converted);
  if (!ok) {
    error = s.path + ": cannot convert the sound";
    return false;
  }
  return s.SendSound(false, error);
}

// The order matters: each encoder must give up its delayed packets before the trailer closes the
// container, and the FIFO's rest must reach the sound encoder before that is flushed.
bool VideoWriter::Finish(std::string& error) {
  State& s = *state_;
  if (!s.Send(s.video, nullptr, error)) return false;
  if (s.fifo != nullptr) {
    if (!s.SendSound(true, error) || !s.Send(s.audio, nullptr, error)) return false;
  }
  int result = av_write_trailer(s.format);
  // Set even if the trailer failed, so that the destructor does not write it a second time.
  s.finished = true;
  if (result < 0) {
    error = s.path + ": cannot write: " + AvErrorText(result);
    return false;
  }
  // Closing flushes buffered bytes, so a full disk may show up only here. It also nulls pb, which
  // keeps the destructor from closing it again.
  if (s.format->pb != nullptr && avio_closep(&s.format->pb) < 0) {
    error = s.path + ": cannot write";
    return false;
  }
  return true;
}

}  // namespace kinema::tools
