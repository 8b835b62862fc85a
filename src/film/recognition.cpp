/*
 * Weighs a film's name against its first bytes and words the outcome. KnowFilm reads up to eight
 * bytes, matches them to the magics of the kind table and lets KindByNameOrContent settle the
 * kind. ContentNote and PlayerKindHint turn that verdict into text, and both stay empty unless the
 * content decided.
 */
#include "film/recognition.h"

#include <sys/types.h>

#include <cstring>

#include "film/seek.h"

namespace kinema::film {

namespace {

bool BeginsWith(const uint8_t* bytes, size_t count, const char* magic) {
  const size_t length = std::strlen(magic);
  // The length test comes first, so a short read fails to match and bytes past `count` are not
  // compared.
  return count >= length && std::memcmp(bytes, magic, length) == 0;
}

// ".VDT", or ".VDT or .V16" for a kind with a twin.
std::string ExtensionsOf(FileKind kind) {
  const FileKind twin = TwinOf(kind);
  return std::string(KindExtension(kind)) + (twin == kNoFile ? "" : std::string(" or ") + KindExtension(twin));
}

}  // namespace

FileKind KindOfMagic(const uint8_t* bytes, size_t count) {
  // The first kind of each layout in the table stands for its layout.
  for (const KindRow& row : KindRows()) {
    if (BeginsWith(bytes, count, row.magic)) return row.kind;
  }
  return kNoFile;
}

FileKind KindByNameOrContent(FileKind named, FileKind content) {
  // Layouts are compared, not kinds: a .V16 name over SiV bytes, which KindOfMagic reports as VDT,
  // stays V16, while a .VDT name over VPK001 becomes VPK. Unrecognised bytes leave the name's kind
  // standing.
  const bool nameFits = named != kNoFile && (content == kNoFile || LayoutOf(content) == LayoutOf(named));
  return nameFits ? named : content;
}

KindVerdict KnowFilm(std::FILE* file, const char* path) {
  KindVerdict verdict;
  verdict.named = KindOfPath(path);
  verdict.extension = ExtensionOfPath(path);
  uint8_t start[8] = {};
  const auto at = ftello(file);
  const size_t count = std::fread(start, 1, sizeof start, file);
  // A file under eight bytes sets the end-of-file flag; clearing it here keeps it from the caller
  // even when `at` is negative and no seek follows.
  std::clearerr(file);
  if (at >= 0) SeekTo(file, static_cast<uint64_t>(at));
  verdict.content = KindOfMagic(start, count);
  verdict.kind = KindByNameOrContent(verdict.named, verdict.content);
  return verdict;
}

std::string ContentNote(const KindVerdict& v) {
  if (!v.ByContent()) return "";
  std::string note = "read as " + KindWithArticle(v.kind) + " film by its content (its name ";
  if (v.named != kNoFile) {
    note += std::string("ends in ") + v.extension + ", but it does not start with the " +
            MagicOf(LayoutOf(v.named)) + " header";
  } else {
    note += v.extension.empty() ? "has no extension" : "ends in " + v.extension + ", no film's extension";
  }
  if (const FileKind twin = TwinOf(v.kind); twin != kNoFile) {
    note += "; " + KindWithArticle(twin) + " film has the same layout and plays the same";
  }
  return note + ")";
}

std::string PlayerKindHint(const KindVerdict& v) {
  if (!v.ByContent()) return "";
  return "the player takes a film's kind from its name's extension, as the DOS program does: this file holds " +
         KindWithArticle(v.kind) + " film, which it opens named " + ExtensionsOf(v.kind);
}

}  // namespace kinema::film
