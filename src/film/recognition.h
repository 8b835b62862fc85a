// Which kind of film a file holds: the kind its name gives when the file
// begins as that kind's layout does, else the kind that its first bytes name.
// The player keeps to the name (the DOS rule), the tools read a film by this
// verdict, and both say the same of a film whose name does not tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "film/kinds.h"

namespace kinema::film {

// The kind that a film's first bytes name by their magic: VPK for VPK001,
// VDT for SiV and SVD for SjV; kNoFile for none. A V16 film has the SiV
// layout too and an SVX film the SjV one, and each plays as its twin does,
// so the first kind of each layout stands for both.
FileKind KindOfMagic(const uint8_t* bytes, size_t count);
// The kind a film is read as: the one its name gives (`named`) while the
// content's magic names a kind of the same layout or none, else `content`.
FileKind KindByNameOrContent(FileKind named, FileKind content);

struct KindVerdict {
  FileKind kind = kNoFile;     // what the film is read as; kNoFile: neither its name nor its content tells
  FileKind named = kNoFile;    // what its name's extension gives (the player's kind)
  FileKind content = kNoFile;  // what its first bytes name
  std::string extension;       // the name's, dot included; "" for none
  // The content decided: the name gives no kind, or one whose magic the file
  // does not begin with.
  bool ByContent() const { return kind != kNoFile && kind != named; }
};

// The verdict on the film at `path`, read from `file` at its start; the file
// is left where it was.
KindVerdict KnowFilm(std::FILE* file, const char* path);

// What a tool says of a film known by its content: "read as a VPK film by
// its content (its name ends in .VDT)", with the twin that plays the same
// where there is one; "" when the name decided.
std::string ContentNote(const KindVerdict& verdict);
// The player's rule where it refuses such a film: "the player knows a film
// by its name's extension, as the DOS program does: this file holds a VPK
// film (name it .VPK)"; "" when the name decided.
std::string PlayerKindHint(const KindVerdict& verdict);

}  // namespace kinema::film
