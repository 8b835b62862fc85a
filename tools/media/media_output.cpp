/*
 * Turns film pictures and sound into output files: WAV sound, PNG pictures written by a pool of
 * threads, and video through FFmpeg. A table of video kinds fixes the container and the encoders
 * for an extension; VideoWriter::Open looks the kind up, opens the encoders and writes the header.
 * After that, AddPicture scales a picture into a codec frame and sends it, while AddSound passes
 * samples through a resampler and a FIFO that cuts them into codec frames. Both share one frame
 * and one packet, so a writer serves one thread at a time. Finish must come last, since it empties
 * the encoders and writes the trailer.
 */
#include "media/media_output.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "film/png_file.h"
#include "film/wav_file.h"
#include "media/media_input.h"
#include "files/paths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kinema::tools {

// The integer division counts whole groups of four, which is what ScreenPixelsToRgb widens by: 320
// gives 400, and 322 gives 402, its last two pixels adding nothing. The scale is applied after the
// widening.
int OutputWidth(int width, bool aspect, int scale) { return (aspect ? width + width / 4 : width) * scale; }

// Converts each line once into `line`, widened if `aspect` is set, then copies it out `scale`
// times. `screenPixels` holds two bytes a pixel, low byte first, with no gap between lines, so it
// must have width * height * 2 bytes. `scale` must be at least 1.
void ScreenPixelsToRgb(const uint8_t* screenPixels, int width, int height, bool aspect, int scale, RgbPicture& out) {
  // No picture has no lines to convert (and no buffer to copy them from).
  if (width <= 0 || height <= 0) {
    // Replaces whatever `out` held, so a caller that reuses one picture doesn't keep the previous
    // one's size or pixels.
    out = RgbPicture{};
    return;
  }
  const int wide = aspect ? width + width / 4 : width;
  out.width = wide * scale;
  out.height = height * scale;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  // One line at its widened but unscaled width; its size has to agree with the pixels written
  // below, including the repeated ones.
  std::vector<uint8_t> line(static_cast<size_t>(wide) * 3);
  for (int y = 0; y < height; ++y) {
    uint8_t* to = line.data();
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = screenPixels + (static_cast<size_t>(y) * width + x) * 2;
      const unsigned value = p[0] | p[1] << 8;
      // Five bits a colour, red highest; the top bit is ignored.
      const unsigned red = value >> 10 & 31, green = value >> 5 & 31, blue = value & 31;
      // Repeating the top bits in the low ones stretches 0..31 over the whole of 0..255: 31
      // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A shift alone would stop at 248,
      // leaving white slightly grey.
      to[0] = static_cast<uint8_t>(red << 3 | red >> 2);
      to[1] = static_cast<uint8_t>(green << 3 | green >> 2);
      to[2] = static_cast<uint8_t>(blue << 3 | blue >> 2);
      to += 3;
      // The aspect writers repeat the last pixel of every whole group of four.
      if (aspect && x % 4 == 3) {
        // `to` has already moved on, so to - 3 is the pixel just written: pixels 0 1 2 3 come out
        // as 0 1 2 3 3.
        std::memcpy(to, to - 3, 3);
        to += 3;
      }
    }
    for (int sy = 0; sy < scale; ++sy) {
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

// Pulls the sound from `source` a chunk at a time, so that a long film's sound need not be held
// whole. An empty chunk is the source's sign that it has ended; a failure of the source is
// returned at once.
Status WriteWav(const std::string& path, int rateHz, const SampleSource& source) {
  constexpr size_t kWavChunkSamples = 1 << 16;
  // A plain WAV, or RF64 for data beyond RIFF's 4 GiB, as the player writes it.
  film::WavWriter wav(path);
  std::vector<int16_t> samples;
  // The empty last chunk is passed to the writer too, so even a source without sound makes one
  // call that carries the rate. A write error stops the pulling early, and the result is then what
  // Close reports.
  do {
    KINEMA_TRY(source(kWavChunkSamples, samples));
    wav.WriteSamples(samples.data(), samples.size(), static_cast<uint32_t>(rateHz));
  } while (!samples.empty() && !wav.error());
  return wav.Close();
}

// The count is held to 1..8: with no worker, Add would wait for ever. The threads start here, in
// the body, when the members that Work uses have been constructed.
PngWriterPool::PngWriterPool(unsigned threads) {
  const unsigned count = std::clamp(threads, 1u, 8u);
  for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

// Joins the threads, which must not outlive the members they use. The error is dropped here, so a
// caller that wants it has to call Finish itself.
PngWriterPool::~PngWriterPool() { static_cast<void>(Finish()); }

// Blocks while the queue is full, which bounds the memory held when pictures are made faster than
// they are written. Must not be called after Finish: the workers are gone by then, the limit is 0
// and the wait would not end.
void PngWriterPool::Add(std::string path, RgbPicture picture) {
  std::unique_lock lock(mutex_);
  // Four waiting pictures a worker: 8 workers allow 32 in the queue, besides the one each may be
  // writing.
  room_.wait(lock, [&] { return queue_.size() < 4 * workers_.size(); });
  queue_.emplace_back(std::move(path), std::move(picture));
  ready_.notify_one();
}

// Each worker's loop: takes the oldest job under the lock, then writes it with the lock released,
// so that pictures are compressed side by side and Add isn't held up. Files may therefore be
// completed in another order than they were added.
void PngWriterPool::Work() {
  for (;;) {
    std::pair<std::string, RgbPicture> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      // The wait ended with nothing queued, so the pool is closing. Testing the queue rather than
      // `closing_` lets jobs added before Finish still be written.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      room_.notify_one();
    }
    film::RgbImage image;
    image.width = job.second.width;
    image.height = job.second.height;
    image.rgb = std::move(job.second.rgb);
    if (Status written = film::WritePng(job.first, image); !written) {
      std::lock_guard lock(mutex_);
      // Keeps the first message, as several workers may fail one after another.
      if (error_.empty()) error_ = written.error().message();
      // Clearing the queue doesn't stop the workers: pictures added later are still tried, so a
      // caller should ask Failed and stop adding.
      queue_.clear();  // the first failure ends the export
      // Many places may have come free at once, so every waiting Add is woken rather than one.
      room_.notify_all();
    }
  }
}

bool PngWriterPool::Failed() {
  std::lock_guard lock(mutex_);
  return !error_.empty();
}

// Lets the workers empty the queue, joins them and gives the first error. A second call finds no
// workers and returns the same result, which is why the destructor can call it after an explicit
// Finish.
Status PngWriterPool::Finish() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a worker between testing its condition and going to sleep can't
    // miss the notification.
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  // Read without the lock: the workers that could write it have been joined.
  if (!error_.empty()) return Error::Output(error_);
  return {};
}

namespace {

// Owns the codec context; the stream belongs to the AVFormatContext and is freed with it.
struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&codec); }
};

// The order of `wanted` decides, not the codec's own order. A codec that lists no formats gets the
// first wanted one, and a codec that has none of them gets the first it lists, so the result may
// be a format that was not asked for. `wanted` must not be empty.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, std::initializer_list<AVPixelFormat> wanted) {
  if (codec->pix_fmts == nullptr) return *wanted.begin();
  for (AVPixelFormat want : wanted) {
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
      if (*f == want) return want;
    }
  }
  return codec->pix_fmts[0];
}

// How a picture encoder's colour is laid out.
enum class Colour : uint8_t {
  Yuv,      // 4:2:0, or 4:4:4 where full chroma is asked for and the codec has it
  Rgb,      // planar RGB, as the lossless codecs keep it
  Palette,  // 256 colours
};

// How many threads a picture encoder gets when --threads gives none.
enum class ThreadDefault : uint8_t {
  Ffmpegs,       // FFmpeg's own choice for the codec
  AllowedCores,  // the cores the tool may use, at most 8: for an encoder whose bytes are the same on any count
};

constexpr unsigned kMostDefaultThreads = 8;

// One picture encoder of a kind, with the settings it is opened with.
struct PictureEncoder {
  const char* name;                          // FFmpeg's encoder name
  AVCodecID orAnyOf = AV_CODEC_ID_NONE;      // where the name is missing: any encoder of this codec
  Colour colour = Colour::Yuv;
  std::initializer_list<std::pair<const char*, const char*>> options = {};  // its private options
  int quantiser = 0;                         // a fixed quantiser (0: the encoder's rate control)
  ThreadDefault threads = ThreadDefault::Ffmpegs;
  const char* note = nullptr;                // said in the description when this encoder is the one used
};

constexpr std::initializer_list<std::pair<const char*, const char*>> kX264 = {{"crf", "12"}, {"preset", "medium"}};
constexpr std::initializer_list<std::pair<const char*, const char*>> kFfv1 = {{"level", "3"}};

// Each kind of video export writes, one row each: its container, its
// picture encoders (the first that this FFmpeg has), its sound encoder and
// the rate and bit rate it takes.
struct VideoKind {
  const char* extension;
  const char* container;  // FFmpeg's muxer
  const char* name;       // what --help and messages call it
  std::initializer_list<PictureEncoder> pictureEncoders;
  const char* soundEncoder;  // nullptr: the container holds no sound
  int soundRate;             // 0: any whole rate; else always this rate
  int soundBitRate;          // 0: the encoder's own
};

// Order matters within a row, as FindPictureEncoder takes the first encoder it finds, so the
// preferred one stands first. The order of the rows is the order in which VideoKindList names
// them.
const VideoKind kVideoKinds[] = {
    {"mp4", "mp4", "MP4 (H.264 + AAC)",
     {{"libx264", AV_CODEC_ID_NONE, Colour::Yuv, kX264},
      {"h264", AV_CODEC_ID_H264},
      {"mpeg4", AV_CODEC_ID_NONE, Colour::Yuv, {}, 2, ThreadDefault::Ffmpegs, "this FFmpeg has no H.264 encoder"}},
     "aac", 0, 192000},
    {"mkv", "matroska", "Matroska (lossless FFV1 + FLAC)", {{"ffv1", AV_CODEC_ID_NONE, Colour::Rgb, kFfv1, 0, ThreadDefault::AllowedCores}}, "flac",
     0, 0},
    {"webm", "webm", "WebM (VP9 + Opus)",
     {{"libvpx-vp9", AV_CODEC_ID_NONE, Colour::Yuv, {{"crf", "16"}, {"b", "0"}, {"deadline", "good"}, {"cpu-used", "5"}}},
      {"libvpx", AV_CODEC_ID_NONE, Colour::Yuv, {{"crf", "16"}, {"b", "4M"}, {"deadline", "good"}, {"cpu-used", "5"}}}},
     "libopus", 48000, 192000},
    {"avi", "avi", "AVI (MPEG-4 part 2 + 16-bit PCM)", {{"mpeg4", AV_CODEC_ID_NONE, Colour::Yuv, {}, 2}}, "pcm_s16le",
     0, 0},
    {"mov", "mov", "QuickTime (H.264 + AAC)",
     {{"libx264", AV_CODEC_ID_NONE, Colour::Yuv, kX264},
      {"h264", AV_CODEC_ID_H264},
      {"mpeg4", AV_CODEC_ID_NONE, Colour::Yuv, {}, 2, ThreadDefault::Ffmpegs, "this FFmpeg has no H.264 encoder"}},
     "aac", 0, 192000},
    {"gif", "gif", "GIF (256 colours, no sound)", {{"gif", AV_CODEC_ID_NONE, Colour::Palette}}, nullptr, 0, 0},
    {"nut", "nut", "NUT (lossless FFV1 + FLAC)", {{"ffv1", AV_CODEC_ID_NONE, Colour::Rgb, kFfv1, 0, ThreadDefault::AllowedCores}}, "flac", 0, 0},
};

// The first of the kind's picture encoders that this FFmpeg has, and the
// codec it found for it.
const PictureEncoder* FindPictureEncoder(const VideoKind& kind, const AVCodec*& codec) {
  // The fallback by codec belongs to its own row: for mp4, libx264 is tried by name, then h264 by
  // name, then any H.264 encoder, and mpeg4 after that. `codec` is null when no row matches.
  for (const PictureEncoder& encoder : kind.pictureEncoders) {
    codec = avcodec_find_encoder_by_name(encoder.name);
    if (codec == nullptr && encoder.orAnyOf != AV_CODEC_ID_NONE) codec = avcodec_find_encoder(encoder.orAnyOf);
    if (codec != nullptr) return &encoder;
  }
  return nullptr;
}

// The pixel format of `colour` that the codec takes.
AVPixelFormat PixelFormatOf(const AVCodec* codec, Colour colour, bool fullChroma) {
  switch (colour) {
    case Colour::Rgb:
      return ChoosePixelFormat(codec, {AV_PIX_FMT_GBRP, AV_PIX_FMT_0RGB32});
    case Colour::Palette:
      return ChoosePixelFormat(codec, {AV_PIX_FMT_RGB8});
    case Colour::Yuv:
      break;
  }
  // Without full chroma, 4:4:4 isn't offered at all, so a codec that could take it still gets
  // 4:2:0 where it lists that.
  return fullChroma ? ChoosePixelFormat(codec, {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P})
                    : ChoosePixelFormat(codec, {AV_PIX_FMT_YUV420P});
}

// The picture encoder's threads: --threads' count, else the kind's default
// (`allowed`: the cores the tool may use); 0 leaves them to FFmpeg.
int ThreadsOf(const PictureEncoder& encoder, unsigned given, unsigned allowed) {
  // A given count is taken as it is; the limit of 8 applies to the default alone. With none given,
  // AllowedCores turns 16 cores into 8 and 0 into 1.
  if (given != 0) return static_cast<int>(given);
  switch (encoder.threads) {
    case ThreadDefault::Ffmpegs:
      break;
    case ThreadDefault::AllowedCores:
      return static_cast<int>(std::clamp(allowed, 1u, kMostDefaultThreads));
  }
  return 0;
}

// `picture` made `width` x `height` (at least its own size) by repeating its
// last column and its last line.
void PadPicture(const RgbPicture& picture, int width, int height, RgbPicture& out) {
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  // Bytes in a line before and after padding. The picture needs at least one column and one line,
  // since the last of each is read below.
  const size_t from = static_cast<size_t>(picture.width) * 3, to = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = picture.rgb.data() + std::min(y, picture.height - 1) * from;
    uint8_t* row = out.rgb.data() + y * to;
    std::memcpy(row, source, from);
    // A width of 321 padded to 322 has from = 963 and to = 966, so the pixel at bytes 960..962 is
    // copied once more.
    for (size_t x = from; x < to; x += 3) std::memcpy(row + x, source + from - 3, 3);
  }
}

const VideoKind* FindVideoKind(const std::string& extension) {
  for (const VideoKind& kind : kVideoKinds) {
    if (extension == kind.extension) return &kind;
  }
  return nullptr;
}

// The whole sample rate that a sound codec is given for a film's rate: the
// film's own when it is whole and the codec takes it, else the codec's
// nearest common rate.
int ContainerSoundRate(const VideoKind& kind, const AVCodec* codec, int64_t num, int64_t den) {
  // A fixed rate is used whatever the film's is; the resampler set up in Open makes up the
  // difference.
  if (kind.soundRate != 0) return kind.soundRate;
  // The film's rate is the fraction num / den, so it is whole here when den is 1, and the fraction
  // must come reduced: 88200 / 2 would not count as whole.
  const bool whole = den == 1 && num <= 655350;
  if (codec->supported_samplerates == nullptr) return whole ? static_cast<int>(num) : 44100;
  for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
    if (whole && *r == num) return *r;
  }
  // Compares by multiplying, which avoids rounding the fraction: 2000000 / 63 (about 31746 Hz)
  // gives 44100, as 2000000 <= 2778300. Anything above 44100 Hz goes to 48000.
  return num <= 44100 * den ? 44100 : 48000;
}

}  // namespace

// Asks the first encoder of the row. That is enough for the table as it stands, where the kinds
// marked AllowedCores have a single encoder; a fallback added to one of them would need a look
// here. An unknown extension gives false.
bool VideoKindSameOnAnyThreads(const std::string& extension) {
  const VideoKind* kind = FindVideoKind(extension);
  return kind != nullptr && kind->pictureEncoders.begin()->threads == ThreadDefault::AllowedCores;
}

// An unknown extension gives an empty string, not null, so the result can be used as text straight
// away.
const char* VideoKindName(const std::string& extension) {
  const VideoKind* kind = FindVideoKind(extension);
  return kind == nullptr ? "" : kind->name;
}

std::string VideoKindList() {
  std::string list;
  for (const VideoKind& kind : kVideoKinds) list += (list.empty() ? "." : ", .") + std::string(kind.extension);
  return list;
}

// What one video file needs from Open to Finish. Open may fail half way, so the destructor copes
// with members that were never set, and freeing works from any stage.
struct VideoWriter::State {
  // `path` is the file written; `name` is what messages say and what gives the extension when none
  // is passed to Open.
  std::string path, name;
  int pictureWidth = 0, pictureHeight = 0;  // as given; the codec's may be one larger
  // Kept between pictures so that padding reuses its buffer.
  RgbPicture padded;
  AVFormatContext* format = nullptr;
  Encoder video, audio;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // Null when there is no sound; hasSound, AddSound and Finish go by this.
  AVAudioFifo* fifo = nullptr;
  // Shared by pictures and sound: each user unreferences it and asks for new buffers before
  // filling it, as the encoder may still hold a reference to the old ones.
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Pictures sent so far, which is also the next one's timestamp, since the codec's time base is
  // one picture.
  int64_t pictures = 0;
  // Samples a channel sent so far, silence included: the next sound frame's timestamp in units of
  // 1 / rate.
  int64_t soundSamples = 0;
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
      // Once the header is written, the trailer call is also what lets the muxer release its own
      // data, so an abandoned export makes it here. It has to come before the file is closed.
      if (headerWritten && !finished) av_write_trailer(format);
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Moves the packets that the encoder has ready into the file. EAGAIN (it wants more input first)
  // and EOF (it has been flushed) are both the normal end of the loop.
  Status Drain(Encoder& e) {
    for (;;) {
      int result = avcodec_receive_packet(e.codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return {};
      if (result < 0) {
        return Error::Output(name + ": cannot encode: " + AvErrorText(result));
      }
      if (packet->size == 0) {  // a coder's new header at its end, which only a seeking muxer could use
        av_packet_unref(packet);
        continue;
      }
      // The muxer may have changed the stream's time base when the header was written. At 25
      // pictures a second, picture 3 has timestamp 3 in 1/25; in a stream counted in 1/12800 it
      // becomes 1536.
      av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
      packet->stream_index = e.stream->index;
      // Interleaves the streams by time and takes over the packet's reference, so no unref is
      // needed before the next receive.
      result = av_interleaved_write_frame(format, packet);
      if (result < 0) {
        return Error::Output(name + ": cannot write: " + AvErrorText(result));
      }
    }
  }
  // A null frame tells the encoder that its input has ended, and Drain then fetches what it held
  // back. Draining after each frame keeps room in the encoder for the next one.
  Status Send(Encoder& e, AVFrame* f) {
    int result = avcodec_send_frame(e.codec, f);
    if (result < 0) {
      return Error::Output(name + ": cannot encode: " + AvErrorText(result));
    }
    return Drain(e);
  }
  // Whole codec frames from the FIFO; at the end (`flush`) the rest, filled
  // out with silence where the codec takes only whole frames.
  Status SendSound(bool flush) {
    // A frame_size of 0 means that the codec takes any length; 4096 is then just a convenient
    // part.
    const int size = audio.codec->frame_size > 0 ? audio.codec->frame_size : 4096;
    const bool shortLast = audio.codec->frame_size == 0 ||
                           (audio.codec->codec->capabilities &
                            (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    while (av_audio_fifo_size(fifo) >= size || (flush && av_audio_fifo_size(fifo) > 0)) {
      // With frames of 1024 and 2500 samples waiting, a flush sends 1024, 1024 and 452; a codec
      // that needs whole frames gets the last with 572 samples of silence after the 452. Without
      // `flush` the 452 stay for the next call.
      const int count = std::min(size, av_audio_fifo_size(fifo));
      av_frame_unref(frame);
      frame->nb_samples = shortLast ? count : size;
      frame->format = audio.codec->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &audio.codec->ch_layout);
      frame->sample_rate = audio.codec->sample_rate;
      if (av_frame_get_buffer(frame, 0) < 0) {
        return Error::Output("out of memory");
      }
      if (frame->nb_samples > count) {
        av_samples_set_silence(frame->data, count, frame->nb_samples - count, 2, audio.codec->sample_fmt);
      }
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count);
      frame->pts = soundSamples;
      soundSamples += frame->nb_samples;
      KINEMA_TRY(Send(audio, frame));
    }
    return {};
  }
  // Resampled sound into the FIFO; no input flushes the resampler.
  Status Convert(const int16_t* stereo, int count) {
    // An upper bound that counts samples still held inside the resampler, which matters for the
    // flush, where `count` is 0.
    const int room = swr_get_out_samples(resampler, count) + 16;
    // A frame serves as the scratch buffer because it allocates planes to suit the codec's sample
    // format, planar or interleaved.
    AVFrame* converted = av_frame_alloc();
    converted->nb_samples = room;
    converted->format = audio.codec->sample_fmt;
    av_channel_layout_copy(&converted->ch_layout, &audio.codec->ch_layout);
    bool ok = av_frame_get_buffer(converted, 0) >= 0;
    if (ok) {
      const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(stereo)};
      const int got = swr_convert(resampler, converted->data, room, stereo ? input : nullptr, count);
      ok = got >= 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted->data), got) >= 0;
    }
    av_frame_free(&converted);
    if (!ok) return Error::Output(name + ": cannot convert the sound");
    return {};
  }
};

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {}
VideoWriter::~VideoWriter() = default;
std::string VideoWriter::description() const { return state_->codecNames; }
bool VideoWriter::hasSound() const { return state_->fifo != nullptr; }

// Call once, before adding anything. The encoders are opened first, then their streams are
// described from them, and the header is written when both streams exist. After an error the
// writer must not be used further; its destructor frees what was made.
Status VideoWriter::Open(const std::string& path, const std::string& name, int width, int height, int rateNum,
                         int rateDen, int64_t soundNum, int64_t soundDen,
                       const std::string& extension) {
  State& s = *state_;
  s.path = path;
  s.name = name;
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  const VideoKind* kind = FindVideoKind(extension.empty() ? ExtensionOf(name) : extension);
  if (kind == nullptr) {
    return Error::Output(name + ": not a kind of video that export writes (" + VideoKindList() + ")");
  }
  const std::string kindName = kind->extension;
  // The container comes from the table rather than from the path, so `path` may end in something
  // else.
  if (avformat_alloc_output_context2(&s.format, nullptr, kind->container, path.c_str()) < 0 || s.format == nullptr) {
    return Error::Output(name + ": this FFmpeg cannot write ." + kindName + " files");
  }
  const AVCodec* videoCodec = nullptr;
  const PictureEncoder* picture = FindPictureEncoder(*kind, videoCodec);
  if (picture == nullptr) {
    return Error::Output(name + ": this FFmpeg has no picture encoder for ." + kindName + " files");
  }
  const std::string encoder = videoCodec->name;
  Encoder& v = s.video;
  v.codec = avcodec_alloc_context3(videoCodec);
  s.pictureWidth = width;
  s.pictureHeight = height;
  // One tick of the codec's clock is one picture, so the time base is the rate turned over.
  v.codec->time_base = AVRational{rateDen, rateNum};
  v.codec->framerate = AVRational{rateNum, rateDen};
  v.codec->gop_size = 60;
  if (const int threads = ThreadsOf(*picture, threads_, allowedThreads_); threads != 0) {
    v.codec->thread_count = threads;
  }
  v.codec->pix_fmt = PixelFormatOf(videoCodec, picture->colour, fullChroma_);
  // Subsampled colour covers pixels in pairs: an odd size is coded one larger.
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(v.codec->pix_fmt);
  // In 4:2:0 a 321 x 199 picture is coded as 322 x 200; formats with full colour keep the given
  // size.
  v.codec->width = layout->log2_chroma_w > 0 ? width + width % 2 : width;
  v.codec->height = layout->log2_chroma_h > 0 ? height + height % 2 : height;
  // 0/1 is FFmpeg's way to say that the pixel shape is unknown.
  AVRational pixel{0, 1};
  if (sampleAspect_.first > 0 && sampleAspect_.second > 0) {
    av_reduce(&pixel.num, &pixel.den, sampleAspect_.first, sampleAspect_.second, INT32_MAX);
  }
  v.codec->sample_aspect_ratio = pixel;
  // Containers with this flag keep the codec's header once for the whole file instead of in the
  // stream. The encoder has to know before it is opened.
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) v.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (picture->quantiser != 0) {
    v.codec->flags |= AV_CODEC_FLAG_QSCALE;
    v.codec->global_quality = FF_QP2LAMBDA * picture->quantiser;
  }
  AVDictionary* options = nullptr;
  for (const auto& [option, value] : picture->options) av_dict_set(&options, option, value, 0);
  int result = avcodec_open2(v.codec, videoCodec, &options);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
  // and failure alike.
  av_dict_free(&options);
  if (result < 0) {
    return Error::Output(name + ": cannot open the " + encoder + " encoder: " + AvErrorText(result));
  }
  v.stream = avformat_new_stream(s.format, nullptr);
  // Done after the encoder is opened, since opening may fill in header data that the stream needs.
  avcodec_parameters_from_context(v.stream->codecpar, v.codec);
  v.stream->time_base = v.codec->time_base;
  v.stream->sample_aspect_ratio = pixel;
  v.stream->avg_frame_rate = v.codec->framerate;
  s.codecNames = encoder;
  if (picture->note != nullptr) s.codecNames += std::string(" (") + picture->note + ")";

  if (soundNum > 0 && kind->soundEncoder == nullptr) {
    s.codecNames += " (." + kindName + " holds no sound: the sound is left out)";
    // Skips the sound set-up below, so `fifo` stays null and later AddSound calls do nothing.
    soundNum = 0;
  }
  if (soundNum > 0) {
    const AVCodec* audioCodec = avcodec_find_encoder_by_name(kind->soundEncoder);
    if (audioCodec == nullptr) {
      return Error::Output(name + ": this FFmpeg has no " + kind->soundEncoder + " sound encoder for ." + kindName + " files");
    }
    Encoder& a = s.audio;
    a.codec = avcodec_alloc_context3(audioCodec);
    const int rate = ContainerSoundRate(*kind, audioCodec, soundNum, soundDen);
    a.codec->sample_rate = rate;
    a.codec->sample_fmt = audioCodec->sample_fmts != nullptr ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&a.codec->ch_layout, 2);
    a.codec->time_base = AVRational{1, rate};
    if (kind->soundBitRate != 0) a.codec->bit_rate = kind->soundBitRate;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) a.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(a.codec, audioCodec, nullptr);
    if (result < 0) {
      return Error::Output(name + ": cannot open the " + audioCodec->name + " encoder: " + AvErrorText(result));
    }
    a.stream = avformat_new_stream(s.format, nullptr);
    avcodec_parameters_from_context(a.stream->codecpar, a.codec);
    a.stream->time_base = a.codec->time_base;
    // The resampler knows only the ratio: soundNum / soundDen pairs a
    // second become `rate`, as soundNum pairs become rate * soundDen.
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // Both rates have to fit an int. For 2000000 / 63 pairs a second to 44100 Hz, the resampler is
    // told 2000000 in and 44100 * 63 = 2778300 out, which keeps the exact ratio where a rounded
    // input rate would drift from the pictures.
    if (soundNum > INT32_MAX || int64_t{rate} * soundDen > INT32_MAX ||
        swr_alloc_set_opts2(&s.resampler, &a.codec->ch_layout, a.codec->sample_fmt,
                            static_cast<int>(int64_t{rate} * soundDen), &stereo, AV_SAMPLE_FMT_S16,
                            static_cast<int>(soundNum), 0, nullptr) < 0 ||
        swr_init(s.resampler) < 0) {
      return Error::Output(name + ": cannot resample the sound");
    }
    // The 4096 is a first size; the FIFO grows when more is written.
    s.fifo = av_audio_fifo_alloc(a.codec->sample_fmt, 2, 4096);
    s.codecNames += std::string(" + ") + audioCodec->name + " " + std::to_string(rate) + " Hz";
  }
  if (v.codec->width != width || v.codec->height != height) {
    s.codecNames += "; the " + std::to_string(width) + " x " + std::to_string(height) + " picture padded to " +
                    std::to_string(v.codec->width) + " x " + std::to_string(v.codec->height) +
                    " for 4:2:0 colour (its last " + (v.codec->width != width ? "column" : "line") +
                    (v.codec->width != width && v.codec->height != height ? " and line" : "") + " repeated)";
  }
  // Formats marked NOFILE do their own output and must not be given a file.
  if (!(s.format->oformat->flags & AVFMT_NOFILE)) {
    result = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
      return Error::Output(name + ": cannot write: " + AvErrorText(result));
    }
  }
  result = avformat_write_header(s.format, nullptr);
  if (result < 0) {
    return Error::Output(name + ": cannot write: " + AvErrorText(result));
  }
  s.headerWritten = true;
  return {};
}

// Pads the picture if the codec's size was rounded up, converts it to the codec's pixel format and
// sends it with the next timestamp. Open must have succeeded.
Status VideoWriter::AddPicture(const RgbPicture& given) {
  State& s = *state_;
  AVCodecContext* c = s.video.codec;
  // Padding is for pictures of the film's own size: left to the scaler, 321 columns would be
  // spread over 322 instead of keeping their places. A picture of another size is scaled to the
  // codec's.
  const bool pad = (c->width != s.pictureWidth || c->height != s.pictureHeight) && given.width == s.pictureWidth &&
                   given.height == s.pictureHeight;
  if (pad) PadPicture(given, c->width, c->height, s.padded);
  const RgbPicture& picture = pad ? s.padded : given;
  // Gives back the same context while sizes and formats stay the same, and makes a new one when
  // they change.
  s.scaler = sws_getCachedContext(s.scaler, picture.width, picture.height, AV_PIX_FMT_RGB24, c->width, c->height,
                                  c->pix_fmt, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                  nullptr);
  av_frame_unref(s.frame);
  s.frame->format = c->pix_fmt;
  s.frame->width = c->width;
  s.frame->height = c->height;
  if (s.scaler == nullptr || av_frame_get_buffer(s.frame, 0) < 0) {
    return Error::Output(s.name + ": cannot convert the pictures");
  }
  const uint8_t* planes[1] = {picture.rgb.data()};
  const int strides[1] = {picture.width * 3};
  sws_scale(s.scaler, planes, strides, 0, picture.height, s.frame->data, s.frame->linesize);
  s.frame->pts = s.pictures++;
  return s.Send(s.video, s.frame);
}

// Takes interleaved left and right samples, hence the halved count. What doesn't fill a codec
// frame waits in the FIFO for the next call or for Finish.
Status VideoWriter::AddSound(const std::vector<int16_t>& stereo) {
  State& s = *state_;
  if (s.fifo == nullptr || stereo.empty()) return {};
  KINEMA_TRY(s.Convert(stereo.data(), static_cast<int>(stereo.size() / 2)));
  return s.SendSound(false);
}

// Call once, after the last picture and sound. If a step before the trailer fails, `finished`
// stays false and the destructor writes the trailer instead.
Status VideoWriter::Finish() {
  State& s = *state_;
  KINEMA_TRY(s.Send(s.video, nullptr));
  if (s.fifo != nullptr) {
    // The order follows the sound's path: the resampler's tail goes into the FIFO, the FIFO's rest
    // into the encoder, and then the encoder is flushed. Any other order would lose the end of the
    // sound.
    KINEMA_TRY(s.Convert(nullptr, 0));
    KINEMA_TRY(s.SendSound(true));
    KINEMA_TRY(s.Send(s.audio, nullptr));
  }
  int result = av_write_trailer(s.format);
  // Set even when the trailer failed, so that the destructor doesn't write it a second time.
  s.finished = true;
  if (result < 0) {
    return Error::Output(s.name + ": cannot write: " + AvErrorText(result));
  }
  // Closing writes out what is still buffered, so an error such as a full disk may first show
  // here.
  if (s.format->pb != nullptr && avio_closep(&s.format->pb) < 0) {
    return Error::Output(s.name + ": cannot write");
  }
  return {};
}

}  // namespace kinema::tools
