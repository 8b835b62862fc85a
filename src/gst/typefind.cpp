// The three container layouts by their magic, one type finder a layout,
// for the kinds of the table of kinds that have it (under the MIME type of
// its first kind there; the demuxer reads a film by its content's kind):
// VPK001 is certain when the SiV header that it holds follows its 49-byte
// prefix; a SiV or SjV magic alone is three bytes, so those are only likely,
// and nearly certain once the film library reads a header it accepts from
// the first bytes (raw pictures and PCM after a three-byte magic look like
// MPEG audio to its type finder).
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "film/kinds.h"
#include "gst/elements.h"
#include "gst/film_stream.h"

namespace kinema::gst {

namespace {

struct Finder {
  film::Layout layout;
  film::FileKind kind;     // the first of the layout's kinds
  std::string name;        // kinema-siv, kinema-sjv, kinema-vpk
  std::string extensions;  // "vdt,v16,VDT,V16"
};

const std::vector<Finder>& Finders() {
  static const std::vector<Finder> finders = [] {
    std::vector<Finder> made;
    for (const film::KindRow& row : film::KindRows()) {
      Finder* finder = nullptr;
      for (Finder& f : made) finder = f.layout == row.layout ? &f : finder;
      if (finder == nullptr) {
        std::string name = "kinema-";
        for (size_t i = 0; i < 3 && row.magic[i] != '\0'; ++i) name += static_cast<char>(std::tolower(row.magic[i]));
        finder = &made.emplace_back(Finder{row.layout, row.kind, name, ""});
      }
      std::string lower;
      for (const char* c = row.extension + 1; *c != '\0'; ++c) lower += static_cast<char>(std::tolower(*c));
      finder->extensions += (finder->extensions.empty() ? "" : ",") + lower + "," + (row.extension + 1);
    }
    return made;
  }();
  return finders;
}

bool HasAt(GstTypeFind* find, gint64 offset, const char* magic) {
  const size_t length = std::strlen(magic);
  const guint8* data = gst_type_find_peek(find, offset, static_cast<guint>(length));
  return data != nullptr && std::memcmp(data, magic, length) == 0;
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

void Find(GstTypeFind* find, gpointer data) {
  const Finder& finder = *static_cast<const Finder*>(data);
  if (!HasAt(find, 0, film::MagicOf(finder.layout))) return;
  const char* caps = film::MimeTypeOf(finder.kind);
  if (finder.layout == film::Layout::kVpk) {
    const bool inner = HasAt(find, film::kVpkPrefixBytes, film::kSivMagic);
    gst_type_find_suggest_empty_simple(find, inner ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_POSSIBLE, caps);
    return;
  }
  gst_type_find_suggest_empty_simple(
      find, HeaderReads(find, finder.kind) ? GST_TYPE_FIND_NEARLY_CERTAIN : GST_TYPE_FIND_LIKELY, caps);
}

}  // namespace

gboolean RegisterTypeFinders(GstPlugin* plugin) {
  for (const Finder& finder : Finders()) {
    if (!gst_type_find_register(plugin, finder.name.c_str(), GST_RANK_PRIMARY, Find, finder.extensions.c_str(),
                                gst_caps_new_empty_simple(film::MimeTypeOf(finder.kind)),
                                const_cast<Finder*>(&finder), nullptr)) {
      return false;
    }
  }
  return true;
}

}  // namespace kinema::gst
