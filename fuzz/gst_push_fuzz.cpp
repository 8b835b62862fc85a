// The GStreamer plugin reading a stream of unknown length, as from a pipe:
// the type finders on the stream's first bytes, then the demuxer fed the
// bytes in pieces of the sizes the input's last byte gives, its pictures
// and sounds through the plugin's decoders. GStreamer runs without a
// registry or any plugin but this one, registered in the process.
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "gst/elements.h"

namespace {

// Stops at the first part that fails; the plugin's registration then fails too, and SetUp aborts.
gboolean RegisterKinema(GstPlugin* plugin) {
  using namespace kinema::gst;
  return RegisterTypeFinders(plugin) && RegisterDemuxer(plugin) && RegisterVpkDecoder(plugin) &&
         RegisterAdpcmDecoder(plugin);
}

void SetUp() {
  // A static local, so GStreamer is set up once per process however many inputs follow. The
  // variables must be set before gst_init, which reads them.
  static const bool ready = [] {
    setenv("GST_REGISTRY_DISABLE", "yes", 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    setenv("GST_DEBUG", "0", 1);
    gst_init(nullptr, nullptr);
    return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "kinema", "KINEMA films", RegisterKinema,
                                      "0", "unknown", "kinema", "kinema", "https://example.org/kinema");
  }();
  if (!ready) std::abort();
}

// A chain function owns the buffer it is given, so it has to release it. Answering OK keeps the
// data coming.
GstFlowReturn Drop(GstPad*, GstObject*, GstBuffer* buffer) {
  gst_buffer_unref(buffer);
  return GST_FLOW_OK;
}

gboolean Swallow(GstPad*, GstObject*, GstEvent* event) {
  gst_event_unref(event);
  return TRUE;
}

// A decoder for each stream the demuxer finds, into a pad that drops it.
struct Streams {
  GstElement* bin;
  // Added puts one reference to each pad here; they are released at the end of the run, after the
  // bin.
  std::vector<GstPad*> sinks;
};

// Called for each pad the demuxer adds. A pad with a known type goes through a decoder to a new
// sink pad; one with another type, or with no caps yet, goes to the sink pad directly.
void Added(GstElement*, GstPad* pad, gpointer data) {
  auto* streams = static_cast<Streams*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  const char* name = caps != nullptr ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
  const char* decoderName = g_str_has_prefix(name, "video/x-kinema-vpk")  ? "kinemavpkdec"
                            : g_str_has_prefix(name, "audio/x-kinema") ? "kinemaadpcmdec"
                                                                        : nullptr;
  GstPad* out = pad;
  if (decoderName != nullptr) {
    GstElement* decoder = gst_element_factory_make(decoderName, nullptr);
    gst_bin_add(GST_BIN(streams->bin), decoder);
    // The bin is already on its way to PAUSED, and a new element starts in NULL, where its pads
    // refuse data; it has to catch up before anything reaches it.
    gst_element_sync_state_with_parent(decoder);
    GstPad* in = gst_element_get_static_pad(decoder, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
    out = gst_element_get_static_pad(decoder, "src");
  } else {
    // The signal only lends the pad, while gst_element_get_static_pad returns a reference of its
    // own. Taking one here lets both branches share the unref below.
    gst_object_ref(out);
  }
  GstPad* sink = gst_pad_new("sink", GST_PAD_SINK);
  gst_pad_set_chain_function(sink, Drop);
  gst_pad_set_event_function(sink, Swallow);
  // A new pad is inactive and would turn away whatever is pushed to it.
  gst_pad_set_active(sink, TRUE);
  gst_pad_link(out, sink);
  gst_object_unref(out);
  streams->sinks.push_back(sink);
  if (caps != nullptr) gst_caps_unref(caps);
}

}  // namespace

std::vector<kinema::testing::Bytes> kinema::fuzz::Seeds() {
  using namespace kinema::testing;
  FilmSpec adpcm;
  adpcm.audioBytes = 64;
  for (int i = 0; i < 3; ++i) adpcm.frames.push_back(NumberedPicture(128, 120, i));
  FilmSpec pcm = adpcm;
  pcm.audioFormat = 513;
  pcm.audioBytes = 2940;
  FilmSpec vpk = adpcm;
  vpk.frames = {LiteralVpkStream(NumberedPicture(128, 120, 0)), LiteralVpkStream(NumberedPicture(128, 120, 1))};
  FilmSpec narrow;
  narrow.width = 32;
  narrow.height = 16;
  narrow.frames = {NumberedPicture(32, 16, 0), NumberedPicture(32, 16, 1)};
  // The same two small pictures, but with the largest frame count 32 bits can hold.
  FilmSpec counted = narrow;
  counted.frameCount = 0xFFFFFFFF;
  return {BuildSiv(adpcm), BuildSiv(pcm), BuildVpk(vpk), BuildSjv(narrow), BuildSjv(counted)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUp();
  // What the type finders make of the first bytes.
  if (GstCaps* caps = gst_type_find_helper_for_data(nullptr, data, std::min<size_t>(size, 4096), nullptr)) {
    gst_caps_unref(caps);
  }

  GstElement* bin = gst_bin_new(nullptr);
  GstElement* demux = gst_element_factory_make("kinemademux", nullptr);
  gst_bin_add(GST_BIN(bin), demux);
  Streams streams{bin, {}};
  // Connected before any data flows, so no pad is missed. The handler writes to the local streams,
  // which has to stay in place until the bin is stopped.
  g_signal_connect(demux, "pad-added", G_CALLBACK(Added), &streams);
  GstPad* source = gst_pad_new("src", GST_PAD_SRC);
  gst_pad_set_active(source, TRUE);
  GstPad* demuxSink = gst_element_get_static_pad(demux, "sink");
  gst_pad_link(source, demuxSink);
  // The demuxer's pads become active with this change of state, so it must come before the first
  // push.
  gst_element_set_state(bin, GST_STATE_PAUSED);

  // GStreamer wants stream-start, then caps, then the segment, ahead of the first buffer. The caps
  // are the same for each input, whichever kind of film its bytes hold.
  gst_pad_push_event(source, gst_event_new_stream_start("fuzz"));
  GstCaps* caps = gst_caps_new_empty_simple("video/x-kinema-svd");
  gst_pad_push_event(source, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_BYTES);
  gst_pad_push_event(source, gst_event_new_segment(&segment));
  // The last byte sets the size of the pieces and is still pushed as part of the stream. A 0 gives
  // single bytes, 255 gives 15,556; with 2 the pieces are 123 bytes, so an input of 300 goes in as
  // 123, 123 and 54.
  const size_t piece = size > 0 ? size_t{data[size - 1]} * 61 + 1 : 1;
  for (size_t at = 0; at < size;) {
    const size_t count = std::min(piece, size - at);
    // Copied, because the input belongs to the fuzzer and an element may hold a buffer beyond this
    // call.
    GstBuffer* buffer = gst_buffer_new_memdup(data + at, count);
    at += count;
    if (gst_pad_push(source, buffer) != GST_FLOW_OK) break;
  }
  gst_pad_push_event(source, gst_event_new_eos());

  // Elements have to be back in NULL before their last reference goes, so the bin is stopped first
  // and the pads are let go afterwards.
  gst_element_set_state(bin, GST_STATE_NULL);
  gst_pad_unlink(source, demuxSink);
  gst_object_unref(demuxSink);
  gst_object_unref(source);
  gst_object_unref(bin);
  for (GstPad* sink : streams.sinks) gst_object_unref(sink);
  return 0;
}
