// The film kinds, one row a kind and one line a row: kinds.h makes the
// FileKind names and kinds.cpp the table of kinds from it, and the build
// (cmake/film_kinds.cmake) reads the same lines to write the desktop's files
// (MIME types, desktop entry, thumbnailer) and the web page's manifest.
// A new kind is a row here (and its layout's reader, where it has a layout
// of its own).
//
// KINEMA_FILM_KIND(name, number, "NAME", ".EXT", layout, twin, "article", "MIME type", "magic")
//   number:  the kind's code in the player's records (never reused)
//   layout:  Layout::k<layout>, the container it is read by; magic: what the layout's files start with
//   twin:    the kind of the same layout that plays the same (kNoFile: none)
//   article: "a" or "an", as the kind's name is said ("an SVD film")
KINEMA_FILM_KIND(kVdt, 1, "VDT", ".VDT", kSiv, kV16, "a", "video/x-kinema-vdt", "SiV")
KINEMA_FILM_KIND(kV16, 2, "V16", ".V16", kSiv, kVdt, "a", "video/x-kinema-v16", "SiV")
KINEMA_FILM_KIND(kVpk, 3, "VPK", ".VPK", kVpk, kNoFile, "a", "video/x-kinema-vpk", "VPK001")
KINEMA_FILM_KIND(kSvd, 4, "SVD", ".SVD", kSjv, kSvx, "an", "video/x-kinema-svd", "SjV")
KINEMA_FILM_KIND(kSvx, 5, "SVX", ".SVX", kSjv, kSvd, "an", "video/x-kinema-svx", "SjV")
