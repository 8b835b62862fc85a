// kinemavpkdec: VPK frames into 128 x 120 RGB15 pictures, each decoded by
// the film library against the picture before it; a sync point brings that
// picture along (film_stream.h).
#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>

#include <cstring>
#include <utility>
#include <vector>

#include "film/limits.h"
#include "film/pixels.h"
#include "film/vpk_decoder.h"
#include "gst/elements.h"
#include "gst/film_stream.h"

namespace kinema::gst {

namespace {

// The two pictures trade places on each frame instead of being copied. Both begin zeroed, so a
// first frame that is no sync point is decoded against an all-zero picture.
struct Pictures {
  std::vector<uint8_t> current = std::vector<uint8_t>(film::kVpkPictureBytes, 0);
  std::vector<uint8_t> previous = std::vector<uint8_t>(film::kVpkPictureBytes, 0);
};

// GObject allocates this struct as zeroed C memory and runs no C++ constructors or destructors,
// which is why the vectors sit behind a raw pointer that Start, Stop and Finalize manage by hand.
struct KinemaVpkDec {
  GstVideoDecoder parent;
  Pictures* pictures;
  GstVideoCodecState* input;
};

struct KinemaVpkDecClass {
  GstVideoDecoderClass parent_class;
};

GType kinema_vpk_dec_get_type();
// The macro looks for kinema_vpk_dec_class_init and kinema_vpk_dec_init by exactly these names,
// and it defines kinema_vpk_dec_parent_class, through which Finalize chains up.
G_DEFINE_TYPE(KinemaVpkDec, kinema_vpk_dec, GST_TYPE_VIDEO_DECODER)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-kinema-vpk-frame, width = (int) 128, height = (int) 120"));
// Has to agree with the format and size that SetFormat sets, since the caps negotiated there must
// fit this template.
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) RGB15, width = (int) 128, height = (int) 120"));

KinemaVpkDec* Dec(gpointer object) { return reinterpret_cast<KinemaVpkDec*>(object); }

gboolean Start(GstVideoDecoder* decoder) {
  KinemaVpkDec* self = Dec(decoder);
  // Deleting first keeps a repeated start from leaking, and fresh buffers keep the pictures of an
  // earlier stream out of this one.
  delete self->pictures;
  self->pictures = new Pictures;
  return TRUE;
}

gboolean Stop(GstVideoDecoder* decoder) {
  KinemaVpkDec* self = Dec(decoder);
  delete self->pictures;
  self->pictures = nullptr;
  if (self->input != nullptr) gst_video_codec_state_unref(self->input);
  self->input = nullptr;
  return TRUE;
}

gboolean SetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
  KinemaVpkDec* self = Dec(decoder);
  if (self->input != nullptr) gst_video_codec_state_unref(self->input);
  // The caller keeps its own reference to the state, so one is taken here; the next SetFormat or
  // Stop gives it back.
  self->input = gst_video_codec_state_ref(state);
  GstVideoCodecState* output = gst_video_decoder_set_output_state(
      decoder, GST_VIDEO_FORMAT_RGB15, film::kVpkPictureWidth, film::kVpkPictureHeight, state);
  // Every VPK picture has the film's pixels, whatever the frames' caps say.
  output->info.par_n = film::kPixelAspectWidth;
  output->info.par_d = film::kPixelAspectHeight;
  // RGB pixels: the sRGB matrix, not the coded stream's (which has none).
  gst_video_colorimetry_from_string(&output->info.colorimetry, GST_VIDEO_COLORIMETRY_SRGB);
  gst_video_codec_state_unref(output);
  // Negotiation builds the output caps from the state's info, so the aspect and colorimetry have
  // to be set before this call.
  return gst_video_decoder_negotiate(decoder);
}

// Each path out hands the frame back exactly once, by dropping or finishing it. Both calls take
// the frame over, so its buffers must be unmapped before and not touched after.
GstFlowReturn HandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
  KinemaVpkDec* self = Dec(decoder);
  Pictures& p = *self->pictures;
  GstMapInfo in;
  if (!gst_buffer_map(frame->input_buffer, &in, GST_MAP_READ)) {
    gst_video_decoder_drop_frame(decoder, frame);
    return GST_FLOW_ERROR;
  }
  const uint8_t* codes = in.data;
  size_t length = in.size;
  // Swaps the vectors' storage without copying pixels: the picture decoded last becomes the
  // reference, and the older one is the target. It must come before the sync point's copy, which
  // overwrites the reference.
  std::swap(p.current, p.previous);
  if (GST_VIDEO_CODEC_FRAME_IS_SYNC_POINT(frame)) {
    // Checked before the subtraction below, where an unsigned length would wrap round. A frame of
    // exactly kVpkReferenceBytes passes and leaves zero bytes of codes.
    if (length < kVpkReferenceBytes) {
      gst_buffer_unmap(frame->input_buffer, &in);
      GST_ELEMENT_ERROR(decoder, STREAM, DECODE, ("A VPK frame is cut."), ("a sync point without its picture"));
      gst_video_decoder_drop_frame(decoder, frame);
      return GST_FLOW_ERROR;
    }
    std::memcpy(p.previous.data(), codes, kVpkReferenceBytes);
    codes += kVpkReferenceBytes;
    length -= kVpkReferenceBytes;
  }
  // The codes still point into the mapped input, so the unmap has to wait for this. Decoding
  // before an output buffer is asked for also means that a failed allocation still leaves this
  // picture as the next frame's reference.
  film::DecodeVpkFrame(p.current.data(), p.previous.data(), codes, length);
  gst_buffer_unmap(frame->input_buffer, &in);

  GstFlowReturn ret = gst_video_decoder_allocate_output_frame(decoder, frame);
  if (ret != GST_FLOW_OK) {
    gst_video_decoder_drop_frame(decoder, frame);
    return ret;
  }
  GstVideoCodecState* output = gst_video_decoder_get_output_state(decoder);
  GstVideoFrame picture;
  if (!gst_video_frame_map(&picture, &output->info, frame->output_buffer, GST_MAP_WRITE)) {
    gst_video_codec_state_unref(output);
    gst_video_decoder_drop_frame(decoder, frame);
    return GST_FLOW_ERROR;
  }
  auto* pixels = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0));
  // The output's rows may be padded, so they are stepped by the buffer's stride, while the decoded
  // picture is packed: at 128 pixels of 2 bytes a row takes 256, and row 119 starts at byte 30464.
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0);
  constexpr int kLine = film::kVpkPictureWidth * 2;
  for (int y = 0; y < film::kVpkPictureHeight; ++y) {
    film::ConvertPixels(pixels + y * stride, p.current.data() + y * kLine, kLine);
  }
  // Finishing the frame pushes its buffer downstream, so writing has to end first.
  gst_video_frame_unmap(&picture);
  gst_video_codec_state_unref(output);
  return gst_video_decoder_finish_frame(decoder, frame);
}

void Finalize(GObject* object) {
  KinemaVpkDec* self = Dec(object);
  // Covers an element destroyed without a Stop; after one the pointer is null and the delete does
  // nothing.
  delete self->pictures;
  self->pictures = nullptr;
  G_OBJECT_CLASS(kinema_vpk_dec_parent_class)->finalize(object);
}

void kinema_vpk_dec_class_init(KinemaVpkDecClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstVideoDecoderClass* video = GST_VIDEO_DECODER_CLASS(klass);
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  gst_element_class_add_static_pad_template(element, &sink_template);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "KINEMA VPK decoder", "Codec/Decoder/Video",
                                        "Decodes the pictures of VPK films", "KINEMA developers <kinema@example.org>");
  video->start = Start;
  video->stop = Stop;
  video->set_format = SetFormat;
  video->handle_frame = HandleFrame;
}

void kinema_vpk_dec_init(KinemaVpkDec* self) {
  self->pictures = nullptr;
  self->input = nullptr;
  // Packetized input means that one buffer is one whole frame, so the base class does no parsing
  // and HandleFrame can take the input buffer as it comes.
  gst_video_decoder_set_packetized(GST_VIDEO_DECODER(self), TRUE);
}

}  // namespace

// The primary rank lets automatic pipeline building pick this decoder for its caps.
gboolean RegisterVpkDecoder(GstPlugin* plugin) {
  return gst_element_register(plugin, "kinemavpkdec", GST_RANK_PRIMARY, kinema_vpk_dec_get_type());
}

}  // namespace kinema::gst
