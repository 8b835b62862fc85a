/*
 * Maps film kinds to extensions and container layouts through one table, searched by extension for
 * a path and by number for the other lookups. A kind missing from the table gets a fallback value,
 * not an error.
 */
#include "film/kinds.h"

#include <cstring>

namespace kinema::film {

namespace {

struct KindEntry {
  FileKind kind;
  const char* extension;
  Layout layout;
};

const KindEntry kKinds[] = {
    {kVdt, ".VDT", Layout::kSiv}, {kV16, ".V16", Layout::kSiv}, {kVpk, ".VPK", Layout::kVpk},
    {kSvd, ".SVD", Layout::kSjv}, {kSvx, ".SVX", Layout::kSjv},
};

// Folds only ASCII a to z, so the result does not depend on the locale.
bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
  }
  // Equal only if both strings ended together; ".VD" does not match ".VDT".
  return *a == *b;
}

const KindEntry* EntryOf(uint16_t kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

}  // namespace

// The result points into path and lives only as long as it does. Cutting to the last component
// first keeps a dot in a directory name, as in "a.b/film", from counting.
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
  for (const KindEntry& entry : kKinds) {
    if (SameIgnoringCase(extension, entry.extension)) return entry.kind;
  }
  return kNoFile;
}

const char* KindName(uint16_t kind) {
  const KindEntry* entry = EntryOf(kind);
  // Adding 1 steps over the dot.
  return entry == nullptr ? "?" : entry->extension + 1;
}

const char* KindExtension(uint16_t kind) {
  const KindEntry* entry = EntryOf(kind);
  return entry == nullptr ? "" : entry->extension;
}

Layout LayoutOf(FileKind kind) {
  const KindEntry* entry = EntryOf(kind);
  return entry == nullptr ? Layout::kSiv : entry->layout;
}

const char* MagicOf(Layout layout) {
  switch (layout) {
    case Layout::kSjv: return kSjvMagic;
    case Layout::kVpk: return kVpkMagic;
    case Layout::kSiv: break;
  }
  return kSivMagic;
}

}  // namespace kinema::film
