// kinemademux: a film file into a picture stream (VPK frames, or raw RGB15
// pictures of SiV and SjV films) and a sound stream (ADPCM frames, or raw
// 16-bit PCM), each frame at its exact time on the sound board's clock.
//
// From a file (pull mode) it reads records where they lie and seeks in time:
// a seek lands on the frame that holds its time, and any frame can start a
// stream, since the first coded frame after a seek carries the state it is
// decoded from (SeekPoints). From a pipe (push mode) it plays from the
// start. A film that ends before the frames its header counts ends with an
// error after its last whole frame.
#include <gst/base/gstadapter.h>
#include <gst/base/gstflowcombiner.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "film/adpcm.h"
#include "film/kinds.h"
#include "film/limits.h"
#include "film/pixels.h"
#include "film/recognition.h"
#include "gst/elements.h"
#include "gst/film_stream.h"
#include "gst/seek_points.h"

GST_DEBUG_CATEGORY_STATIC(kinema_demux_debug);
#define GST_CAT_DEFAULT kinema_demux_debug

namespace kinema::gst {

namespace {

// Push mode: the header is looked for again after this many more bytes.
constexpr size_t kHeaderRetryBytes = 4096;

// Reads the film a large piece at a time: one pull from upstream serves the
// records of many frames.
constexpr size_t kChunkBytes = 1 << 20;

// One mapped piece of the file. A buffer that is not null is also mapped, so Clear has to unmap
// before it gives up the reference. A pointer that ReadAt returned is good only until the chunk is
// cleared or refilled.
struct Chunk {
  GstBuffer* buffer = nullptr;
  GstMapInfo map{};
  uint64_t offset = 0;

  void Clear() {
    if (buffer == nullptr) return;
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    buffer = nullptr;
  }
  ~Chunk() { Clear(); }
};

struct DemuxState {
  FilmStream film;
  SeekPoints points;
  bool opened = false;
  bool pull = false;
  uint64_t fileBytes = 0;
  film::FileKind pathKind = film::kNoFile;  // the kind the file's name gives, where it has one
  uint32_t next = 0;                        // the next frame handed out
  uint32_t end = 0;                         // the frame after the last one of the segment
  GstSegment segment{};
  bool segmentPending = true;
  bool pictureKeyPending = true, soundKeyPending = true;
  bool discont = true;
  guint32 seqnum = 0;  // of the last seek, which every sink sends on
  guint groupId = 0;
  GstTagList* tags = nullptr;  // the film's own, sent after the first segment
  uint64_t pushSkip = 0;       // push mode: header bytes still to drop before frame 0
  size_t pushTried = 0;        // push mode: the bytes a header was last looked for in
  // The pieces the frames handed out, the seek points and a seek's rebuilding read from.
  Chunk playing, preparing, rebuilding;
  // Pull mode: the seek points are built on a thread of their own from the
  // start, beside playing; a seek waits only for the point it starts from.
  std::thread preparer;
  std::atomic<bool> stopPreparing{false};
  // What the seek's first frame is decoded from (the picture before it and
  // the ADPCM decoder as it starts); `startReady` false: the seek could not
  // rebuild it.
  uint32_t startFrame = 0;
  bool startReady = true, startInterrupted = false;
  std::atomic<int> seeksComing{0};  // seeks waiting for the stream lock, which end a seek's wait
  std::vector<uint8_t> startPicture = std::vector<uint8_t>(kVpkReferenceBytes, 0);
  film::AdpcmDecoder startSound;
};

struct KinemaDemux {
  // First, as the casts between the element and its parent type need it.
  GstElement parent;
  GstPad* sinkpad;
  GstPad* videopad;
  GstPad* audiopad;
  // Push mode only: collects the incoming buffers until a whole header or record is there.
  GstAdapter* adapter;
  GstFlowCombiner* flows;
  // Held by pointer because GObject runs no constructors; Reset replaces the whole object, which
  // puts each field back to its initial value.
  DemuxState* state;
};

struct KinemaDemuxClass {
  GstElementClass parent_class;
};

GType kinema_demux_get_type();
G_DEFINE_TYPE(KinemaDemux, kinema_demux, GST_TYPE_ELEMENT)

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-kinema-vdt; video/x-kinema-v16; video/x-kinema-vpk; video/x-kinema-svd; "
                    "video/x-kinema-svx"));
GstStaticPadTemplate video_template =
    GST_STATIC_PAD_TEMPLATE("video", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("video/x-kinema-vpk-frame; video/x-raw, format = (string) RGB15"));
GstStaticPadTemplate audio_template =
    GST_STATIC_PAD_TEMPLATE("audio", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("audio/x-kinema-adpcm; audio/x-raw, format = (string) S16BE"));

KinemaDemux* Demux(gpointer object) { return reinterpret_cast<KinemaDemux*>(object); }

gboolean SourceEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean SourceQuery(GstPad* pad, GstObject* parent, GstQuery* query);

// ---- reading ----------------------------------------------------------------

// `count` bytes at `offset`, from `chunk` or from a new piece pulled into it;
// nullptr (with the flow in `flow`) when the file does not hold them.
const uint8_t* ReadAt(KinemaDemux* self, Chunk& chunk, uint64_t offset, size_t count, GstFlowReturn* flow = nullptr) {
  if (flow != nullptr) *flow = GST_FLOW_OK;
  static const uint8_t kNothing = 0;
  if (count == 0) return &kNothing;  // a record of no bytes (a VPK frame that changes nothing, without sound)
  if (chunk.buffer != nullptr && offset >= chunk.offset && offset + count <= chunk.offset + chunk.map.size) {
    return chunk.map.data + (offset - chunk.offset);
  }
  chunk.Clear();
  const uint64_t fileBytes = self->state->fileBytes;
  const size_t want = static_cast<size_t>(
      std::max<uint64_t>(count, std::min<uint64_t>(kChunkBytes, fileBytes > offset ? fileBytes - offset : 0)));
  GstBuffer* buffer = nullptr;
  const GstFlowReturn ret = gst_pad_pull_range(self->sinkpad, offset, static_cast<guint>(want), &buffer);
  if (flow != nullptr) *flow = ret;
  if (ret != GST_FLOW_OK) return nullptr;
  chunk.buffer = buffer;
  chunk.offset = offset;
  if (!gst_buffer_map(buffer, &chunk.map, GST_MAP_READ)) {
    gst_buffer_unref(buffer);
    chunk.buffer = nullptr;
    return nullptr;
  }
  return chunk.map.size >= count ? chunk.map.data : nullptr;
}

const uint8_t* ReadRecord(KinemaDemux* self, Chunk& chunk, uint32_t frame, GstFlowReturn* flow = nullptr) {
  const FilmStream& film = self->state->film;
  return ReadAt(self, chunk, film.RecordStart(frame), static_cast<size_t>(film.RecordBytes(frame)), flow);
}

// Takes every frame into the seek points, one at a time; a pull that fails
// for a flush (a seek) is tried again until the pad stops, any other ends
// the building.
void Prepare(KinemaDemux* self) {
  DemuxState& s = *self->state;
  while (!s.points.complete() && !s.stopPreparing) {
    GstFlowReturn flow = GST_FLOW_OK;
    const uint8_t* record = ReadRecord(self, s.preparing, s.points.next(), &flow);
    if (record != nullptr) {
      s.points.Take(record);
    } else if (flow == GST_FLOW_FLUSHING) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      GST_WARNING_OBJECT(self, "frame %u cannot be read for the seek points", s.points.next());
      s.points.Fail();
      return;
    }
  }
}

void StopPreparing(DemuxState& s) {
  s.stopPreparing = true;
  s.points.Interrupt();
  if (s.preparer.joinable()) s.preparer.join();
}

// The kind the upstream's file name gives, when it names one of the layout
// the magic found.
film::FileKind KindOfUpstream(KinemaDemux* self) {
  GstQuery* query = gst_query_new_uri();
  film::FileKind kind = film::kNoFile;
  if (gst_pad_peer_query(self->sinkpad, query)) {
    gchar* uri = nullptr;
    // The parsed URI is a copy that belongs to the caller and may be null; g_free accepts null.
    gst_query_parse_uri(query, &uri);
    if (uri != nullptr) kind = film::KindOfPath(uri);
    g_free(uri);
  }
  gst_query_unref(query);
  return kind;
}

// The film library's verdict, with SiV taken where no magic tells (the type
// finder has found one before the demuxer runs).
film::FileKind KindOfBytes(KinemaDemux* self, const uint8_t* bytes, size_t count) {
  // pathKind was set by SinkActivate before data flowed, so the name can take part in the choice
  // here.
  const film::FileKind content = film::KindOfMagic(bytes, count);
  return film::KindByNameOrContent(self->state->pathKind, content == film::kNoFile ? film::kVdt : content);
}

// ---- pads ---------------------------------------------------------------------

GstPad* AddSourcePad(KinemaDemux* self, GstStaticPadTemplate* templ, GstCaps* caps, const char* codec,
                     const char* codecTag) {
  // Makes a pad, sends its opening events and only then adds it to the element. Stream-start, caps
  // and tags are sticky, so a peer that links when the pad appears still receives them. Takes over
  // the reference to `caps`.
  GstPad* pad = gst_pad_new_from_static_template(templ, templ->name_template);
  gst_pad_set_event_function(pad, SourceEvent);
  gst_pad_set_query_function(pad, SourceQuery);
  gst_pad_use_fixed_caps(pad);
  // Before the first event, because an inactive pad refuses events.
  gst_pad_set_active(pad, TRUE);
  gchar* id = gst_pad_create_stream_id(pad, GST_ELEMENT(self), templ->name_template);
  GstEvent* start = gst_event_new_stream_start(id);
  // The shared group id tells downstream that the picture and sound streams belong together.
  gst_event_set_group_id(start, self->state->groupId);
  g_free(id);
  gst_pad_push_event(pad, start);
  gst_pad_push_event(pad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  GstTagList* tags = gst_tag_list_new(codecTag, codec, nullptr);
  gst_pad_push_event(pad, gst_event_new_tag(tags));
  gst_element_add_pad(GST_ELEMENT(self), pad);
  gst_flow_combiner_add_pad(self->flows, pad);
  return pad;
}

void ExposePads(KinemaDemux* self) {
  DemuxState& s = *self->state;
  // Drawn before the pads are made, as AddSourcePad writes it into both stream-start events.
  s.groupId = gst_util_group_id_next();
  self->videopad =
      AddSourcePad(self, &video_template, s.film.PictureCaps(), s.film.PictureCodec(), GST_TAG_VIDEO_CODEC);
  // A film without sound gives null caps: no pad is made, `audiopad` stays null, and the code that
  // sends to it tests for that.
  if (GstCaps* caps = s.film.SoundCaps()) {
    self->audiopad = AddSourcePad(self, &audio_template, caps, s.film.SoundCodec(), GST_TAG_AUDIO_CODEC);
  }
  // Tells an autoplugger that the set of streams is final, so it need not wait for a sound pad
  // that will not come.
  gst_element_no_more_pads(GST_ELEMENT(self));
  GstTagList* global = gst_tag_list_new(GST_TAG_CONTAINER_FORMAT,
                                        (std::string("KINEMA ") + film::KindName(s.film.header.kind)).c_str(), nullptr);
  const std::string title = s.film.Title();
  if (!title.empty()) gst_tag_list_add(global, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title.c_str(), nullptr);
  gst_tag_list_set_scope(global, GST_TAG_SCOPE_GLOBAL);
  // The state owns the list until PushFrame passes it to an event behind the first segment; if
  // that point is not reached, Reset or Finalize releases it.
  s.tags = global;
}

// Takes over the event: each pad that exists gets a reference of its own and the caller's is
// dropped at the end. With no pads yet the event is simply released.
void PushToBoth(KinemaDemux* self, GstEvent* event) {
  if (self->audiopad != nullptr) gst_pad_push_event(self->audiopad, gst_event_ref(event));
  if (self->videopad != nullptr) gst_pad_push_event(self->videopad, gst_event_ref(event));
  gst_event_unref(event);
}

bool Open(KinemaDemux* self, const uint8_t* bytes, size_t count, bool complete, GstFlowReturn& ret) {
  DemuxState& s = *self->state;
  std::string why;
  const Opening opening =
      OpenFilmStream(bytes, count, complete, KindOfBytes(self, bytes, count), s.fileBytes, s.film, why);
  if (opening == Opening::kNeedMore) {
    ret = GST_FLOW_OK;
    return false;
  }
  if (opening == Opening::kRefused) {
    GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This film cannot be played."), ("%s", why.c_str()));
    ret = GST_FLOW_ERROR;
    return false;
  }
  s.opened = true;
  if (s.pull) {
    s.points.Reset(s.film);
    if (s.points.needed()) s.preparer = std::thread(Prepare, self);
  }
  gst_segment_init(&s.segment, GST_FORMAT_TIME);
  s.segment.duration = s.film.Duration();
  s.end = s.film.frames;
  ExposePads(self);
  ret = GST_FLOW_OK;
  return true;
}

// ---- frames -------------------------------------------------------------------

GstBuffer* Stamped(GstBuffer* buffer, const FilmStream& film, uint32_t frame, bool key, bool discont) {
  // The duration is the distance to the next frame's start, so that neighbouring frames meet
  // without gap or overlap even where the starts are rounded. The last frame therefore asks for
  // the start of the frame after it.
  GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = film.FrameStart(frame);
  GST_BUFFER_DURATION(buffer) = film.FrameStart(frame + 1) - film.FrameStart(frame);
  GST_BUFFER_OFFSET(buffer) = frame;
  if (!key) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  if (discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  return buffer;
}

GstBuffer* PictureBuffer(KinemaDemux* self, uint32_t frame, const uint8_t* picture, bool& key) {
  DemuxState& s = *self->state;
  const FilmStream& film = s.film;
  const size_t bytes = film.PictureBytes(frame);
  if (film.vpk()) {
    key = s.pictureKeyPending;
    // A key frame's picture before: black before frame 0, else the seek's.
    const size_t prefix = key ? kVpkReferenceBytes : 0;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, prefix + bytes, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    if (key && frame == 0) std::memset(map.data, 0, prefix);
    if (key && frame > 0) std::memcpy(map.data, s.startPicture.data(), prefix);
    if (bytes > 0) std::memcpy(map.data + prefix, picture, bytes);
    gst_buffer_unmap(buffer, &map);
    return buffer;
  }
  // FilePixels to ScreenPixels, line by line into GStreamer's stride; what a
  // picture of fewer bytes than its size lacks stays black.
  key = true;
  const size_t line = size_t{film.header.width} * 2, stride = (line + 3) & ~size_t{3};
  const size_t height = film.header.height;
  std::vector<uint8_t> screen(line * height, 0);
  const size_t converted = std::min(bytes, screen.size());
  if (converted > 0) std::memcpy(screen.data(), picture, converted);
  film::ConvertPixels(screen.data(), screen.data(), static_cast<int32_t>(converted));
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stride * height, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  std::memset(map.data, 0, map.size);
  for (size_t y = 0; y < height; ++y) std::memcpy(map.data + y * stride, screen.data() + y * line, line);
  gst_buffer_unmap(buffer, &map);
  return buffer;
}

GstBuffer* SoundBuffer(KinemaDemux* self, uint32_t frame, const uint8_t* sound, bool& key) {
  DemuxState& s = *self->state;
  const FilmStream& film = s.film;
  key = film.sound != SoundKind::kAdpcm || s.soundKeyPending;
  const size_t prefix = film.sound == SoundKind::kAdpcm && key ? kAdpcmStateBytes : 0;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, prefix + film.soundBytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  if (prefix != 0) {
    const film::AdpcmDecoder state = frame > 0 && s.startFrame == frame ? s.startSound : film::AdpcmDecoder{};
    const auto sample = static_cast<uint16_t>(state.sample), step = static_cast<uint16_t>(state.stepIndex);
    const uint8_t bytes[kAdpcmStateBytes] = {uint8_t(sample >> 8), uint8_t(sample), uint8_t(step >> 8), uint8_t(step)};
    std::memcpy(map.data, bytes, prefix);
  }
  if (film.soundBytes > 0) std::memcpy(map.data + prefix, sound, film.soundBytes);
  gst_buffer_unmap(buffer, &map);
  return buffer;
}

GstFlowReturn PushFrame(KinemaDemux* self, uint32_t frame, const uint8_t* record) {
  DemuxState& s = *self->state;
  const FilmStream& film = s.film;
  if (s.segmentPending) {
    GstEvent* segment = gst_event_new_segment(&s.segment);
    if (s.seqnum != 0) gst_event_set_seqnum(segment, s.seqnum);
    PushToBoth(self, segment);
    s.segmentPending = false;
    if (s.tags != nullptr) {
      PushToBoth(self, gst_event_new_tag(s.tags));
      s.tags = nullptr;
    }
  }
  // The first frame after a seek is decoded from what the seek rebuilt.
  const bool key = s.pictureKeyPending || (self->audiopad != nullptr && s.soundKeyPending);
  if (key && frame > 0 && s.points.needed() && (!s.startReady || s.startFrame != frame)) {
    // A seek that came while this one waited for its point takes over.
    if (s.startInterrupted) return GST_FLOW_FLUSHING;
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The film ends early."),
                      ("frame %u before the seek cannot be read", frame));
    return GST_FLOW_ERROR;
  }
  bool pictureKey = true;
  GstBuffer* picture = PictureBuffer(self, frame, record, pictureKey);
  Stamped(picture, film, frame, pictureKey, s.discont);
  s.pictureKeyPending = false;
  GstFlowReturn ret =
      gst_flow_combiner_update_pad_flow(self->flows, self->videopad, gst_pad_push(self->videopad, picture));
  if (self->audiopad != nullptr) {
    bool soundKey = true;
    GstBuffer* sound = SoundBuffer(self, frame, record + film.PictureBytes(frame), soundKey);
    Stamped(sound, film, frame, soundKey, s.discont);
    s.soundKeyPending = false;
    ret = gst_flow_combiner_update_pad_flow(self->flows, self->audiopad, gst_pad_push(self->audiopad, sound));
  }
  s.discont = false;
  return ret;
}

// After the last frame: the end of the stream, and an error when the film
// holds fewer whole frames than its header counts.
void Finish(KinemaDemux* self) {
  DemuxState& s = *self->state;
  // After a segment seek the application wants to seek again without an end of stream, so it gets
  // segment-done in place of EOS.
  if (s.segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    gst_element_post_message(GST_ELEMENT(self),
                             gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, s.segment.stop));
    PushToBoth(self, gst_event_new_segment_done(GST_FORMAT_TIME, s.segment.stop));
    return;
  }
  PushToBoth(self, gst_event_new_eos());
  // Only when playing reached the film's end, not the stop of a seek: with 97 whole frames of 100
  // counted, a seek that stops at frame 50 ends without the error.
  if (s.next >= s.film.frames && s.film.frames < s.film.header.frameCount) {
    GST_ELEMENT_ERROR(
        self, STREAM, DEMUX, ("The film ends early."),
        ("it holds %u whole frames of the %u its header counts", s.film.frames, s.film.header.frameCount));
  }
}

// ---- pull mode ------------------------------------------------------------------

void Loop(GstPad* pad) {
  KinemaDemux* self = Demux(GST_PAD_PARENT(pad));
  DemuxState& s = *self->state;
  GstFlowReturn ret = GST_FLOW_OK;
  if (!s.opened) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(s.fileBytes, kLargestHeaderBytes));
    GstFlowReturn pulled = GST_FLOW_OK;
    const uint8_t* head = ReadAt(self, s.playing, 0, want, &pulled);
    if (head == nullptr && pulled != GST_FLOW_OK && pulled != GST_FLOW_EOS) {
      ret = pulled;
    } else if (!Open(self, head, head != nullptr ? want : 0, true, ret)) {
      if (ret == GST_FLOW_OK) ret = GST_FLOW_ERROR;
    }
    if (ret != GST_FLOW_OK) goto pause;
  }
  if (s.next >= s.end) {
    Finish(self);
    gst_pad_pause_task(pad);
    return;
  }
  {
    GstFlowReturn pulled = GST_FLOW_OK;
    const uint8_t* record = ReadRecord(self, s.playing, s.next, &pulled);
    if (record == nullptr) {
      if (pulled == GST_FLOW_FLUSHING) {
        ret = pulled;
        goto pause;
      }
      GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The film ends early."), ("frame %u cannot be read", s.next));
      PushToBoth(self, gst_event_new_eos());
      gst_pad_pause_task(pad);
      return;
    }
    ret = PushFrame(self, s.next, record);
  }
  ++s.next;
  if (ret == GST_FLOW_OK) return;
pause:
  GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(ret));
  gst_pad_pause_task(pad);
  if (ret == GST_FLOW_EOS) {
    PushToBoth(self, gst_event_new_eos());
  } else if (ret == GST_FLOW_NOT_LINKED || ret < GST_FLOW_EOS) {
    if (self->videopad != nullptr) GST_ELEMENT_FLOW_ERROR(self, ret);
    PushToBoth(self, gst_event_new_eos());
  }
}

// ---- seeking --------------------------------------------------------------------

// Whether a seek of these types and values leaves `segment` a segment whose
// start is not after its stop (GStreamer's own segment arithmetic refuses
// such a seek with a critical warning).
bool SeekLeavesASegment(const GstSegment& segment, GstSeekType startType, gint64 start, GstSeekType stopType,
                        gint64 stop) {
  const bool hasDuration = GST_CLOCK_TIME_IS_VALID(segment.duration);
  const auto duration = static_cast<gint64>(segment.duration);
  gint64 from = static_cast<gint64>(segment.start);
  if (startType == GST_SEEK_TYPE_SET) from = start == -1 ? 0 : start;
  if (startType == GST_SEEK_TYPE_END && hasDuration) from = duration + start;
  from = hasDuration ? std::clamp<gint64>(from, 0, duration) : std::max<gint64>(from, 0);
  gint64 to = GST_CLOCK_TIME_IS_VALID(segment.stop) ? static_cast<gint64>(segment.stop) : -1;
  if (stopType == GST_SEEK_TYPE_SET) to = stop;
  if (stopType == GST_SEEK_TYPE_END && hasDuration) to = duration + stop;
  if (to == -1) return true;
  to = hasDuration ? std::clamp<gint64>(to, 0, duration) : std::max<gint64>(to, 0);
  return from <= to;
}

bool Seek(KinemaDemux* self, GstEvent* event) {
  DemuxState& s = *self->state;
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType startType, stopType;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
  if (!s.pull || !s.opened || format != GST_FORMAT_TIME || rate <= 0) return false;
  const guint32 seqnum = gst_event_get_seqnum(event);
  // Every sink sends the application's seek on: it is made once.
  if (seqnum == s.seqnum) return true;
  // A seek that leaves no segment (its start after its stop) changes nothing.
  if (!SeekLeavesASegment(s.segment, startType, start, stopType, stop)) {
    GST_DEBUG_OBJECT(self, "the seek leaves no segment: refused");
    return false;
  }
  GstSegment segment = s.segment;
  gboolean update = FALSE;
  if (!gst_segment_do_seek(&segment, rate, format, flags, startType, start, stopType, stop, &update)) return false;
  const bool flush = flags & GST_SEEK_FLAG_FLUSH;
  ++s.seeksComing;
  s.points.Interrupt();
  if (flush) {
    GstEvent* flushStart = gst_event_new_flush_start();
    gst_event_set_seqnum(flushStart, seqnum);
    gst_pad_push_event(self->sinkpad, gst_event_ref(flushStart));
    PushToBoth(self, flushStart);
  } else {
    gst_pad_pause_task(self->sinkpad);
  }
  GST_PAD_STREAM_LOCK(self->sinkpad);
  --s.seeksComing;
  uint32_t frame = s.film.FrameAt(segment.start);
  // Every frame is a key unit: a key-unit seek moves to a frame's start.
  if (flags & GST_SEEK_FLAG_KEY_UNIT) {
    const GstClockTime at = segment.start;
    if (frame + 1 < s.film.frames && at > s.film.FrameStart(frame)) {
      const bool after = flags & GST_SEEK_FLAG_SNAP_AFTER;
      const bool nearest = (flags & GST_SEEK_FLAG_SNAP_NEAREST) == GST_SEEK_FLAG_SNAP_NEAREST;
      if (after || (nearest && s.film.FrameStart(frame + 1) - at < at - s.film.FrameStart(frame))) ++frame;
    }
    segment.start = segment.position = segment.time = s.film.FrameStart(frame);
  }
  s.end = GST_CLOCK_TIME_IS_VALID(segment.stop) && segment.stop < s.film.Duration()
              ? std::max<uint32_t>(frame + 1, s.film.FrameAt(segment.stop - 1) + 1)
              : s.film.frames;
  GstEvent* flushStop = nullptr;
  if (flush) {
    flushStop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flushStop, seqnum);
    gst_pad_push_event(self->sinkpad, gst_event_ref(flushStop));
  }
  // The frame the stream starts with is decoded from the nearest seek point
  // before it: the seek waits for that one to be built, not for the others.
  s.startFrame = frame;
  s.startReady = true;
  if (frame > 0 && s.points.needed()) {
    s.startReady =
        s.points.WaitFor(frame, [&s] { return s.stopPreparing || s.seeksComing > 0; }) &&
        s.points.StartOf(
            frame, [self](uint32_t i) { return ReadRecord(self, self->state->rebuilding, i); },
            s.startPicture.data(), s.startSound);
  }
  s.startInterrupted = !s.startReady && s.seeksComing > 0;
  const bool ready = s.startReady;
  if (flushStop != nullptr) PushToBoth(self, flushStop);
  gst_flow_combiner_reset(self->flows);
  if (segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    gst_element_post_message(GST_ELEMENT(self),
                             gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME, segment.start));
  }
  s.segment = segment;
  s.seqnum = seqnum;
  s.next = frame;
  s.segmentPending = s.pictureKeyPending = s.soundKeyPending = s.discont = true;
  gst_pad_start_task(self->sinkpad, reinterpret_cast<GstTaskFunction>(Loop), self->sinkpad, nullptr);
  GST_PAD_STREAM_UNLOCK(self->sinkpad);
  if (!ready && !s.startInterrupted) GST_WARNING_OBJECT(self, "frames before %u cannot be read", frame);
  return true;
}

// ---- push mode ------------------------------------------------------------------

// Push mode: the whole frames the adapter holds, handed out.
GstFlowReturn PushHeldFrames(KinemaDemux* self);

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  KinemaDemux* self = Demux(parent);
  DemuxState& s = *self->state;
  gst_adapter_push(self->adapter, buffer);
  GstFlowReturn ret = GST_FLOW_OK;
  if (!s.opened) {
    // The header is looked for again once a few more bytes have come, not
    // for every piece (a pipe may bring them a byte at a time).
    const size_t available = gst_adapter_available(self->adapter);
    if (s.pushTried > 0 && available - s.pushTried < kHeaderRetryBytes && available < kLargestHeaderBytes) {
      return GST_FLOW_OK;
    }
    s.pushTried = available;
    const auto* bytes = static_cast<const uint8_t*>(gst_adapter_map(self->adapter, available));
    const bool opened = Open(self, bytes, available, false, ret);
    gst_adapter_unmap(self->adapter);
    if (!opened) return ret;
    s.pushSkip = s.film.RecordStart(0);
  }
  return PushHeldFrames(self);
}

GstFlowReturn PushHeldFrames(KinemaDemux* self) {
  DemuxState& s = *self->state;
  GstFlowReturn ret = GST_FLOW_OK;
  if (s.pushSkip > 0) {
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(s.pushSkip, gst_adapter_available(self->adapter)));
    gst_adapter_flush(self->adapter, drop);
    s.pushSkip -= drop;
  }
  while (ret == GST_FLOW_OK && s.pushSkip == 0 && s.next < s.film.frames) {
    const size_t bytes = static_cast<size_t>(s.film.RecordBytes(s.next));
    if (gst_adapter_available(self->adapter) < bytes) break;
    static const uint8_t kNothing = 0;
    const auto* record = bytes > 0 ? static_cast<const uint8_t*>(gst_adapter_map(self->adapter, bytes)) : &kNothing;
    ret = PushFrame(self, s.next, record);
    if (bytes > 0) {
      gst_adapter_unmap(self->adapter);
      gst_adapter_flush(self->adapter, bytes);
    }
    ++s.next;
  }
  if (ret == GST_FLOW_OK && s.next >= s.film.frames) {
    gst_adapter_clear(self->adapter);
    return GST_FLOW_EOS;
  }
  return ret;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  KinemaDemux* self = Demux(parent);
  DemuxState& s = *self->state;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS: {
      if (!s.opened) {
        const size_t available = gst_adapter_available(self->adapter);
        const auto* bytes = static_cast<const uint8_t*>(gst_adapter_map(self->adapter, available));
        GstFlowReturn ret;
        const bool opened = Open(self, bytes, available, true, ret);
        gst_adapter_unmap(self->adapter);
        if (!opened) {
          gst_event_unref(event);
          return TRUE;
        }
        // The frames that came with the header's last bytes.
        s.pushSkip = s.film.RecordStart(0);
        PushHeldFrames(self);
      }
      // The frames counted are all the stream holds when it ends early.
      s.film.frames = std::min(s.film.frames, s.next);
      Finish(self);
      gst_event_unref(event);
      return TRUE;
    }
    case GST_EVENT_SEGMENT:
    case GST_EVENT_CAPS:
    case GST_EVENT_STREAM_START: gst_event_unref(event); return TRUE;
    case GST_EVENT_FLUSH_STOP:
      gst_adapter_clear(self->adapter);
      return s.opened ? (PushToBoth(self, event), TRUE) : gst_pad_event_default(pad, parent, event);
    default:
      if (!s.opened) return gst_pad_event_default(pad, parent, event);
      PushToBoth(self, event);
      return TRUE;
  }
}

// Chooses pull mode when upstream offers it with seeking and can tell the file's size, and push
// mode in all other cases.
gboolean SinkActivate(GstPad* pad, GstObject* parent) {
  KinemaDemux* self = Demux(parent);
  GstQuery* query = gst_query_new_scheduling();
  bool pull = false;
  if (gst_pad_peer_query(pad, query)) {
    pull = gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  }
  gst_query_unref(query);
  // Before either mode is activated, because the streaming thread may open the film at once and
  // needs the kind by then.
  self->state->pathKind = KindOfUpstream(self);
  if (pull) {
    gint64 size = 0;
    if (gst_pad_peer_query_duration(pad, GST_FORMAT_BYTES, &size) && size > 0) {
      self->state->fileBytes = static_cast<uint64_t>(size);
      return gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE);
    }
  }
  gint64 size = 0;
  // In push mode the size is a help and not a condition: it stays 0 when upstream does not know
  // it.
  if (gst_pad_peer_query_duration(pad, GST_FORMAT_BYTES, &size) && size > 0) self->state->fileBytes = uint64_t(size);
  return gst_pad_activate_mode(pad, GST_PAD_MODE_PUSH, TRUE);
}

gboolean SinkActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
  KinemaDemux* self = Demux(parent);
  if (mode == GST_PAD_MODE_PUSH) return TRUE;
  if (mode != GST_PAD_MODE_PULL) return FALSE;
  if (active) {
    // Set before the task starts, since Open reads it on that task to decide about the preparing
    // thread.
    self->state->pull = true;
    return gst_pad_start_task(pad, reinterpret_cast<GstTaskFunction>(Loop), pad, nullptr);
  }
  // The preparing thread pulls through this pad and tries failed pulls again, so it has to be told
  // to end when the pad is deactivated.
  StopPreparing(*self->state);
  return gst_pad_stop_task(pad);
}

// ---- the source pads' events and queries ----------------------------------------

gboolean SourceEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  KinemaDemux* self = Demux(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    // Seek only reads the event, so the reference that came with it is released here, whatever the
    // outcome.
    const bool done = Seek(self, event);
    gst_event_unref(event);
    return done;
  }
  return gst_pad_event_default(pad, parent, event);
}

gboolean SourceQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  KinemaDemux* self = Demux(parent);
  DemuxState& s = *self->state;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format;
      gst_query_parse_duration(query, &format, nullptr);
      if (format != GST_FORMAT_TIME || !s.opened) return FALSE;
      gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(s.film.Duration()));
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      // Answered before the film is open too, then as not seekable, as in push mode.
      gst_query_set_seeking(query, GST_FORMAT_TIME, s.pull && s.opened, 0, static_cast<gint64>(s.film.Duration()));
      return TRUE;
    }
    case GST_QUERY_SEGMENT: {
      // A segment without a stop is reported as reaching to the film's end.
      gst_query_set_segment(query, s.segment.rate, GST_FORMAT_TIME, static_cast<gint64>(s.segment.start),
                            GST_CLOCK_TIME_IS_VALID(s.segment.stop) ? static_cast<gint64>(s.segment.stop)
                                                                    : static_cast<gint64>(s.film.Duration()));
      return TRUE;
    }
    default: return gst_pad_query_default(pad, parent, query);
  }
}

// Puts the element back to a state without a film. The preparing thread is joined before the state
// it works on is deleted; the adapter and the combiner are kept and only emptied.
void Reset(KinemaDemux* self) {
  for (GstPad** pad : {&self->videopad, &self->audiopad}) {
    if (*pad != nullptr) {
      // The combiner lets go of the pad first, while the element still keeps it alive.
      gst_flow_combiner_remove_pad(self->flows, *pad);
      gst_element_remove_pad(GST_ELEMENT(self), *pad);
      *pad = nullptr;
    }
  }
  gst_adapter_clear(self->adapter);
  StopPreparing(*self->state);
  if (self->state->tags != nullptr) gst_tag_list_unref(self->state->tags);
  delete self->state;
  self->state = new DemuxState;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  KinemaDemux* self = Demux(element);
  // Before the parent's change, which activates the pads: from then on the streaming thread uses
  // the state that Reset would delete.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) Reset(self);
  GstStateChangeReturn ret = GST_ELEMENT_CLASS(kinema_demux_parent_class)->change_state(element, transition);
  // After the parent's change, which deactivates the pads, so that neither Loop nor Chain runs any
  // more when the state is replaced.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) Reset(self);
  return ret;
}

void Finalize(GObject* object) {
  KinemaDemux* self = Demux(object);
  // An element can be dropped without a last state change, so the thread is ended here as well;
  // deleting a std::thread that is still joinable would terminate the process.
  StopPreparing(*self->state);
  if (self->state->tags != nullptr) gst_tag_list_unref(self->state->tags);
  delete self->state;
  g_object_unref(self->adapter);
  gst_flow_combiner_free(self->flows);
  // Last, since the parent's finalize ends the life of the instance that was read above.
  G_OBJECT_CLASS(kinema_demux_parent_class)->finalize(object);
}

void kinema_demux_class_init(KinemaDemuxClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  object->finalize = Finalize;
  element->change_state = ChangeState;
  gst_element_class_add_static_pad_template(element, &sink_template);
  gst_element_class_add_static_pad_template(element, &video_template);
  gst_element_class_add_static_pad_template(element, &audio_template);
  gst_element_class_set_static_metadata(element, "KINEMA film demuxer", "Codec/Demuxer",
                                        "Hands out the pictures and the sound of VDT, V16, VPK, SVD and SVX films",
                                        "KINEMA developers <kinema@example.org>");
  GST_DEBUG_CATEGORY_INIT(kinema_demux_debug, "kinemademux", 0, "KINEMA film demuxer");
}

void kinema_demux_init(KinemaDemux* self) {
  self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_activate_function(self->sinkpad, SinkActivate);
  // SinkActivate picks the mode; this one then starts or stops what that mode needs. In pull mode
  // that is the task running Loop, while push mode is driven by Chain and SinkEvent.
  gst_pad_set_activatemode_function(self->sinkpad, SinkActivateMode);
  gst_pad_set_chain_function(self->sinkpad, Chain);
  gst_pad_set_event_function(self->sinkpad, SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  // The source pads appear only when a film was opened, as their caps depend on it.
  self->videopad = self->audiopad = nullptr;
  self->adapter = gst_adapter_new();
  self->flows = gst_flow_combiner_new();
  self->state = new DemuxState;
}

}  // namespace

gboolean RegisterDemuxer(GstPlugin* plugin) {
  // With the primary rank, autoplugging takes this element for the film types in its sink
  // template.
  return gst_element_register(plugin, "kinemademux", GST_RANK_PRIMARY, kinema_demux_get_type());
}

}  // namespace kinema::gst
