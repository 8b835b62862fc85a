// The five film kinds, the extensions that name them, their three container
// layouts with their magic strings, and the sound format codes.
#pragma once

#include <cstdint>

namespace kinema::film {

enum FileKind : uint16_t { kNoFile = 0, kVdt = 1, kV16 = 2, kVpk = 3, kSvd = 4, kSvx = 5 };

// The sound format codes of a film's header.
enum AudioFormat : uint32_t { kAdpcm = 4, kPcm33075 = 512, kPcm44100 = 513 };

// The container layouts: SiV (.VDT, .V16), SjV (.SVD, .SVX) and VPK001 (.VPK,
// a SiV header inside and a table of compressed picture sizes).
enum class Layout : uint8_t { kSiv, kSjv, kVpk };

constexpr char kSivMagic[] = "SiV";
constexpr char kSjvMagic[] = "SjV";
constexpr char kVpkMagic[] = "VPK001";

constexpr uint32_t kVpkPrefixBytes = 49;  // magic, X, N and the unused fields before the SiV header

// The kind that the player gives a file by its extension (the last path
// component's, in any case; '/', '\\' and ':' end a component); kNoFile for
// any other.
FileKind KindOfPath(const char* path);
// The extension of the path's last component, dot included; "" for none.
const char* ExtensionOfPath(const char* path);
const char* KindName(uint16_t kind);       // "VDT", ... or "?"
const char* KindExtension(uint16_t kind);  // ".VDT", ... or ""
Layout LayoutOf(FileKind kind);            // kNoFile counts as SiV
const char* MagicOf(Layout layout);

}  // namespace kinema::film
