/*
 * Rewrites one run's command line before the DOS program sees it. The film's file is opened once
 * and serves both steps: its content may give it another name, and its header then picks the view
 * options. Whatever cannot be found out leaves that part of the command line as it was.
 */
#include "host/film_handover.h"

#include "dos/app/entry.h"
#include "film/best_view.h"
#include "film/header_reader.h"
#include "film/kinds.h"
#include "film/recognition.h"
#include "film/regular_file.h"

namespace kinema::host {

std::string NameWithExtension(const std::string& name, const std::string& extension) {
  const size_t component = name.find_last_of("/\\:");
  const size_t start = component == std::string::npos ? 0 : component + 1;
  const size_t dot = name.find_last_of('.');
  // Only a dot inside the last component counts, and not as its first character: "a.b/noext"
  // becomes "a.b/noext.VPK", and ".film" keeps its whole name.
  const bool hasExtension = dot != std::string::npos && dot > start;
  return (hasExtension ? name.substr(0, dot) : name) + extension;
}

FilmHandover HandOver(const std::vector<std::string>& args, bool byContent, bool bestView) {
  FilmHandover handover;
  handover.args = args;
  if (!byContent && !bestView) return handover;
  // The film is the last argument that is not an option, as the program has it.
  size_t filmAt = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!IsOption(args[i].c_str())) filmAt = i;
  }
  // Index 0 is the program's own name, so it can stand for no film.
  if (filmAt == 0) return handover;
  const std::string& film = args[filmAt];
  std::FILE* file = film::OpenRegularFile(film.c_str());
  if (file == nullptr) return handover;  // the program says that it cannot open it
  const film::KindVerdict verdict = film::KnowFilm(file, film.c_str());
  film::FileKind kind = verdict.named;
  if (byContent && verdict.ByContent()) {
    kind = verdict.kind;
    handover.dosName = NameWithExtension(film, film::KindExtension(kind));
    handover.hostFile = film;
    handover.args[filmAt] = handover.dosName;
    handover.note = film + ": " + film::ContentNote(verdict);
  }
  if (bestView && kind != film::kNoFile) {
    film::Header header;
    const film::Reason reason = film::ReadHeader(file, kind, header);
    if (reason == film::Reason::kNone) {
      const std::vector<std::string> view = film::OptionsOf(film::BestView(header.width, header.height));
      // Inserting shifts the arguments after the first, so filmAt no longer fits handover.args;
      // the renaming above has to come before.
      handover.args.insert(handover.args.begin() + 1, view.begin(), view.end());
    }
  }
  std::fclose(file);
  return handover;
}

}  // namespace kinema::host
