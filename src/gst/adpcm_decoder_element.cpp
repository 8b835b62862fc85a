// kinemaadpcmdec: a film's ADPCM frames into 16-bit stereo at 33,075 Hz,
// decoded by the film library's decoder with its state carried from frame to
// frame; a sync point brings the state along (film_stream.h). The board
// plays the decoded pairs at 16,537.5 Hz: each pair goes out twice.
#include <gst/audio/audio.h>
#include <gst/audio/gstaudiodecoder.h>

#include <vector>

#include "film/adpcm.h"
#include "film/limits.h"
#include "gst/elements.h"
#include "gst/film_stream.h"

namespace kinema::gst {

namespace {

struct KinemaAdpcmDec {
  // The parent instance has to come first: Dec and GObject's own casts take a pointer to this
  // struct for a pointer to its parent and back.
  GstAudioDecoder parent;
  // GObject allocates the instance without running C++ constructors, so both C++ objects are held
  // by pointer, made in kinema_adpcm_dec_init and deleted in Finalize.
  film::AdpcmDecoder* adpcm;
  // The decoder's big-endian output before it is turned into native samples; kept between frames
  // so that its memory is used again.
  std::vector<uint8_t>* staging;
};

struct KinemaAdpcmDecClass {
  GstAudioDecoderClass parent_class;
};

GType kinema_adpcm_dec_get_type();
G_DEFINE_TYPE(KinemaAdpcmDec, kinema_adpcm_dec, GST_TYPE_AUDIO_DECODER)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("audio/x-kinema-adpcm, rate = (int) 33075, channels = (int) 2"));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(S16) ", layout = (string) interleaved, "
                                                                        "rate = (int) 33075, channels = (int) 2"));

KinemaAdpcmDec* Dec(gpointer object) { return reinterpret_cast<KinemaAdpcmDec*>(object); }

// A new stream must not go on from the predictor of the one before.
gboolean Start(GstAudioDecoder* decoder) {
  Dec(decoder)->adpcm->Reset();
  return TRUE;
}

// The input caps can be ignored: the sink template admits a single rate and channel count, so the
// output format is the same for each stream.
gboolean SetFormat(GstAudioDecoder* decoder, GstCaps*) {
  GstAudioInfo info;
  gst_audio_info_init(&info);
  gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16, kAdpcmStreamHz, 2, nullptr);
  return gst_audio_decoder_set_output_format(decoder, &info);
}

GstFlowReturn HandleFrame(GstAudioDecoder* decoder, GstBuffer* buffer) {
  // The base class passes null to drain the decoder; HandleFrame finishes each frame within its
  // own call, so nothing is held back.
  if (buffer == nullptr) return GST_FLOW_OK;
  KinemaAdpcmDec* self = Dec(decoder);
  GstMapInfo in;
  if (!gst_buffer_map(buffer, &in, GST_MAP_READ)) return GST_FLOW_ERROR;
  const uint8_t* codes = in.data;
  size_t length = in.size;
  // A buffer without the delta flag starts with the state to decode from, which SoundBuffer in the
  // demuxer puts there; the length test keeps the four reads inside the buffer.
  if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT) && length >= kAdpcmStateBytes) {
    // Big-endian and signed: the bytes FF FE give 0xFFFE, which is -2.
    self->adpcm->sample = static_cast<int16_t>(codes[0] << 8 | codes[1]);
    self->adpcm->stepIndex = static_cast<int16_t>(codes[2] << 8 | codes[3]);
    codes += kAdpcmStateBytes;
    length -= kAdpcmStateBytes;
  }
  std::vector<uint8_t>& staging = *self->staging;
  staging.resize(film::DecodedAdpcmLength(length));
  const size_t decoded = self->adpcm->DecodeBytes(staging.data(), staging.size(), codes, length);
  gst_buffer_unmap(buffer, &in);

  // A decoded pair is 4 bytes and goes out as 8: 12 decoded bytes make 3 pairs, 24 output bytes
  // and 6 stereo sample frames. The division drops an incomplete pair.
  const size_t pairs = decoded / 4;
  GstBuffer* out = gst_buffer_new_allocate(nullptr, pairs * 8, nullptr);
  GstMapInfo map;
  gst_buffer_map(out, &map, GST_MAP_WRITE);
  auto* samples = reinterpret_cast<int16_t*>(map.data);
  for (size_t i = 0; i < pairs; ++i) {
    const uint8_t* pair = staging.data() + 4 * i;
    const auto left = static_cast<int16_t>(pair[0] << 8 | pair[1]);
    const auto right = static_cast<int16_t>(pair[2] << 8 | pair[3]);
    samples[4 * i] = samples[4 * i + 2] = left;
    samples[4 * i + 1] = samples[4 * i + 3] = right;
  }
  gst_buffer_unmap(out, &map);
  // Takes over `out`; the 1 says that one input frame is done, from which the base class takes the
  // timestamp.
  return gst_audio_decoder_finish_frame(decoder, out, 1);
}

void Finalize(GObject* object) {
  KinemaAdpcmDec* self = Dec(object);
  delete self->adpcm;
  delete self->staging;
  // Chained up last, because the parent's finalize ends the life of the instance that the deletes
  // above read.
  G_OBJECT_CLASS(kinema_adpcm_dec_parent_class)->finalize(object);
}

void kinema_adpcm_dec_class_init(KinemaAdpcmDecClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstAudioDecoderClass* audio = GST_AUDIO_DECODER_CLASS(klass);
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  gst_element_class_add_static_pad_template(element, &sink_template);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "KINEMA ADPCM decoder", "Codec/Decoder/Audio",
                                        "Decodes the 4-bit ADPCM sound of KINEMA films",
                                        "KINEMA developers <kinema@example.org>");
  audio->start = Start;
  audio->set_format = SetFormat;
  audio->handle_frame = HandleFrame;
}

void kinema_adpcm_dec_init(KinemaAdpcmDec* self) {
  self->adpcm = new film::AdpcmDecoder;
  self->staging = new std::vector<uint8_t>;
}

}  // namespace

gboolean RegisterAdpcmDecoder(GstPlugin* plugin) {
  return gst_element_register(plugin, "kinemaadpcmdec", GST_RANK_PRIMARY, kinema_adpcm_dec_get_type());
}

}  // namespace kinema::gst
