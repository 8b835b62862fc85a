// The three container layouts by their magic: VPK001 is certain when the SiV
// header that it holds follows its 49-byte prefix; a SiV or SjV magic alone
// is three bytes, so those are only likely, and nearly certain once the film
// library reads a header it accepts from the first bytes (raw pictures and
// PCM after a three-byte magic look like MPEG audio to its type finder).
#include <cstring>
#include <string>

#include "film/kinds.h"
#include "gst/elements.h"
#include "gst/film_stream.h"

namespace kinema::gst {

namespace {

bool HasAt(GstTypeFind* find, gint64 offset, const char* magic) {
  const size_t length = std::strlen(magic);
  const guint8* data = gst_type_find_peek(find, offset, static_cast<guint>(length));
  return data != nullptr && std::memcmp(data, magic, length) == 0;
}

void FindVpk(GstTypeFind* find, gpointer) {
  if (!HasAt(find, 0, film::kVpkMagic)) return;
  const bool inner = HasAt(find, film::kVpkPrefixBytes, film::kSivMagic);
  gst_type_find_suggest_empty_simple(find, inner ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_POSSIBLE,
                                     "video/x-kinema-vpk");
}

// Whether the film library accepts the header in the first bytes at hand.
bool HeaderReads(GstTypeFind* find, film::FileKind kind) {
  const guint64 length = gst_type_find_get_length(find);
  for (guint size = kLargestHeaderBytes; size >= 1024; size /= 4) {
    const guint count = length > 0 && length < size ? static_cast<guint>(length) : size;
    if (const guint8* data = gst_type_find_peek(find, 0, count)) {
      FilmStream film;
      std::string why;
      return OpenFilmStream(data, count, false, kind, length, film, why) == Opening::kReady;
    }
  }
  return false;
}

void FindStill(GstTypeFind* find, const char* magic, film::FileKind kind, const char* caps) {
  if (!HasAt(find, 0, magic)) return;
  gst_type_find_suggest_empty_simple(
      find, HeaderReads(find, kind) ? GST_TYPE_FIND_NEARLY_CERTAIN : GST_TYPE_FIND_LIKELY, caps);
}

void FindSiv(GstTypeFind* find, gpointer) { FindStill(find, film::kSivMagic, film::kVdt, "video/x-kinema-vdt"); }
void FindSjv(GstTypeFind* find, gpointer) { FindStill(find, film::kSjvMagic, film::kSvd, "video/x-kinema-svd"); }

}  // namespace

gboolean RegisterTypeFinders(GstPlugin* plugin) {
  return gst_type_find_register(plugin, "kinema-vpk", GST_RANK_PRIMARY, FindVpk, "vpk,VPK",
                                gst_caps_new_empty_simple("video/x-kinema-vpk"), nullptr, nullptr) &&
         gst_type_find_register(plugin, "kinema-siv", GST_RANK_PRIMARY, FindSiv, "vdt,v16,VDT,V16",
                                gst_caps_new_empty_simple("video/x-kinema-vdt"), nullptr, nullptr) &&
         gst_type_find_register(plugin, "kinema-sjv", GST_RANK_PRIMARY, FindSjv, "svd,svx,SVD,SVX",
                                gst_caps_new_empty_simple("video/x-kinema-svd"), nullptr, nullptr);
}

}  // namespace kinema::gst
