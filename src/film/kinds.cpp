/*
 * Expands the kind rows into one constant table and answers lookups on it: by number, by a path's
 * extension, or as a joined list for messages. Lookups for a single kind go through RowOf, and
 * each caller turns its nullptr into a fallback of its own, so an unknown number never reaches a
 * row.
 */
#include "film/kinds.h"

#include <cstring>

namespace kinema::film {

namespace {

// The Layout:: prefix is needed because kVpk names both a kind and a layout.
constexpr KindRow kKinds[] = {
#define KINEMA_FILM_KIND(kind, number, name, extension, layout, twin, article, mime, magic) \
  {kind, name, extension, Layout::layout, twin, article, mime, magic},
#include "film/kind_rows.h"
#undef KINEMA_FILM_KIND
};

// Folds only ASCII a-z, so the locale has no say. The loop stops at the first terminator, and the
// last comparison holds only if both strings end there: ".vd" does not match ".VDT".
bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

std::span<const KindRow> KindRows() { return kKinds; }

const KindRow* RowOf(uint16_t kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// The result points into `path`, so it lives no longer than that string. The name restarts after
// each separator, which keeps a directory's dot out: "a.vdt/film" gives "".
const char* ExtensionOfPath(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  const char* dot = std::strrchr(name, '.');
  return dot == nullptr ? "" : dot;
}

FileKind KindOfPath(const char* path) {
  const char* extension = ExtensionOfPath(path);
  for (const KindRow& row : kKinds) {
    // A path without an extension gives "", which matches no row, since each row's extension
    // starts with a dot.
    if (SameIgnoringCase(extension, row.extension)) return row.kind;
  }
  return kNoFile;
}

const char* KindName(uint16_t kind) {
  const KindRow* row = RowOf(kind);
  return row == nullptr ? "?" : row->name;
}

const char* KindExtension(uint16_t kind) {
  const KindRow* row = RowOf(kind);
  return row == nullptr ? "" : row->extension;
}

const char* MimeTypeOf(uint16_t kind) {
  const KindRow* row = RowOf(kind);
  return row == nullptr ? "" : row->mimeType;
}

Layout LayoutOf(FileKind kind) {
  const KindRow* row = RowOf(kind);
  // The fallback makes kNoFile look like a SiV kind; a caller that must tell them apart tests for
  // kNoFile itself, as PlayerLimits does.
  return row == nullptr ? Layout::kSiv : row->layout;
}

const char* MagicOf(Layout layout) {
  switch (layout) {
    case Layout::kSjv: return kSjvMagic;
    case Layout::kVpk: return kVpkMagic;
    case Layout::kSiv: break;
  }
  return kSivMagic;
}

FileKind TwinOf(FileKind kind) {
  const KindRow* row = RowOf(kind);
  return row == nullptr ? kNoFile : row->twin;
}

std::string KindWithArticle(FileKind kind) {
  const KindRow* row = RowOf(kind);
  return row == nullptr ? std::string("a ?") : std::string(row->article) + " " + row->name;
}

std::string KindList(KindWord word, const char* between, const char* last) {
  std::string list;
  const size_t count = std::size(kKinds);
  for (size_t i = 0; i < count; ++i) {
    // Testing for the first entry before the last keeps a table of one row free of separators.
    // With five rows, `last` goes before index 4.
    list += i == 0 ? "" : i + 1 == count ? last : between;
    std::string each = word == KindWord::kExtension ? kKinds[i].extension : kKinds[i].name;
    if (word == KindWord::kLowerName) {
      for (char& c : each) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    list += each;
  }
  return list;
}

std::string FilmExtensions() { return KindList(KindWord::kExtension, ", ", " or "); }

}  // namespace kinema::film
