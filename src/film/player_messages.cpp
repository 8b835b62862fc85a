/*
 * Turns a refusal reason into the Shift-JIS line the player prints. The texts are spelled as byte
 * escapes, so the encoding of the source cannot change them. Where a message names the file or the
 * kind, PlayerMessage joins two halves around it and inserts those bytes unconverted.
 */
#include "film/player_messages.h"

namespace kinema::film {

// 再生に必要なメモリが足りません.\n
const char kNoMemoryMessage[] =
    "\x8D\xC4\x90\xB6\x82\xC9\x95\x4B\x97\x76\x82\xC8\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";

namespace {

// ファイル %s が見つかりません.\n
constexpr char kNotFoundBefore[] = "\x83\x74\x83\x40\x83\x43\x83\x8B ";
constexpr char kNotFoundAfter[] = " \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";
// この形式には対応していません.\n
constexpr char kUnknownKind[] =
    "\x82\xB1\x82\xCC\x8C\x60\x8E\xAE\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.\n";
// このファイルは%s形式ではありません.\n, with the kind's name
constexpr char kNotThisKindBefore[] = "\x82\xB1\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCD";
constexpr char kNotThisKindAfter[] = "\x8C\x60\x8E\xAE\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";
// VPK以外の圧縮形式には対応していません.\n
constexpr char kOtherCompression[] =
    "VPK\x88\xC8\x8A\x4F\x82\xCC\x88\xB3\x8F\x6B\x8C\x60\x8E\xAE\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

}  // namespace

// `path` is used for kNotFound alone and must not be null there; `kind` matters only in the
// default case.
std::string PlayerMessage(Reason reason, FileKind kind, const char* path) {
  switch (reason) {
    case Reason::kNone: return "";
    case Reason::kNotFound: return std::string(kNotFoundBefore) + path + kNotFoundAfter;
    case Reason::kUnknownKind: return kUnknownKind;
    // The header is read (and reported by /I); playback is refused.
    case Reason::kSoundTooLarge:
    case Reason::kAdpcmTooLarge: return kUnknownKind;
    case Reason::kOtherCompression: return kOtherCompression;
    // Every reason without a case of its own ends here, so a new Reason is reported as a file of
    // the wrong kind until it gets one.
    default: return std::string(kNotThisKindBefore) + KindName(kind) + kNotThisKindAfter;
  }
}

}  // namespace kinema::film
