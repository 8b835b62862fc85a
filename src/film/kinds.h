// The film kinds (film/kind_rows.h), the extensions that name them, their
// three container layouts with their magic strings, and the sound format
// codes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kinema::film {

enum FileKind : uint16_t {
  kNoFile = 0,
#define KINEMA_FILM_KIND(kind, number, name, extension, layout, twin, article, mime, magic) kind = number,
#include "film/kind_rows.h"
#undef KINEMA_FILM_KIND
};

// The sound format codes of a film's header.
enum AudioFormat : uint32_t { kAdpcm = 4, kPcm33075 = 512, kPcm44100 = 513 };

// The container layouts: SiV (.VDT, .V16), SjV (.SVD, .SVX) and VPK001 (.VPK,
// a SiV header inside and a table of compressed picture sizes).
enum class Layout : uint8_t { kSiv, kSjv, kVpk };

constexpr char kSivMagic[] = "SiV";
constexpr char kSjvMagic[] = "SjV";
constexpr char kVpkMagic[] = "VPK001";

constexpr uint32_t kVpkPrefixBytes = 49;  // magic, X, N and the unused fields before the SiV header

// One row of the table of kinds.
struct KindRow {
  FileKind kind;
  const char* name;       // "VDT"
  const char* extension;  // ".VDT": the player's, matched in any case
  Layout layout;
  FileKind twin;          // the kind of the same layout that plays the same; kNoFile for none
  const char* article;    // "a", "an"
  const char* mimeType;   // "video/x-kinema-vdt"
  const char* magic;      // what a film of the kind starts with: its layout's magic
};

// Every kind, in the order of their numbers.
std::span<const KindRow> KindRows();
// The row of `kind`; nullptr for kNoFile and any other number.
const KindRow* RowOf(uint16_t kind);

// The kind that the player gives a file by its extension (the last path
// component's, in any case; '/', '\\' and ':' end a component); kNoFile for
// any other.
FileKind KindOfPath(const char* path);
// The extension of the path's last component, dot included; "" for none.
const char* ExtensionOfPath(const char* path);
const char* KindName(uint16_t kind);       // "VDT", ... or "?"
const char* KindExtension(uint16_t kind);  // ".VDT", ... or ""
const char* MimeTypeOf(uint16_t kind);     // "video/x-kinema-vdt", ... or ""
Layout LayoutOf(FileKind kind);            // kNoFile counts as SiV
const char* MagicOf(Layout layout);
// The kind that shares the layout of `kind` (V16 for VDT, SVD for SVX, ...);
// kNoFile for VPK, which has a layout of its own.
FileKind TwinOf(FileKind kind);
// "a VDT", "an SVD": the kind's name with its article.
std::string KindWithArticle(FileKind kind);
// Every kind's name ("VDT"), extension (".VDT") or name in lower case
// ("vdt"), in the table's order, `between` between two and `last` before
// the last: KindList(KindWord::kName, ", ", " and ") is "VDT, V16, VPK,
// SVD and SVX".
enum class KindWord : uint8_t { kName, kExtension, kLowerName };
std::string KindList(KindWord word, const char* between, const char* last);
// The extensions of every kind, as a message lists them: ".VDT, .V16,
// .VPK, .SVD or .SVX".
std::string FilmExtensions();

}  // namespace kinema::film
