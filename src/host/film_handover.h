// What the host hands the DOS program for a film, where the host settings ask
// for more than the command line says: a film known by its content (its name
// gives no kind, or another than it holds) handed under a name with its
// kind's extension (KINEMA_FROM=desktop), and the largest view that shows
// the film put before the options given (KINEMA_VIEW=best). From a terminal,
// without KINEMA_VIEW, the command line goes to the program as it is.
#pragma once

#include <string>
#include <vector>

namespace kinema::host {

struct FilmHandover {
  std::vector<std::string> args;  // the program's command line, argv[0] first
  // A film handed under another name: the name the program is given, and
  // the file that it stands for (both empty: the film goes as named).
  std::string dosName;
  std::string hostFile;
  std::string note;  // said once on standard error: "noext: read as a VPK film by its content (...)"
};

// `args` is the command line of one run; `byContent`: hand a film known by
// its content under its kind's extension; `bestView`: put the best view's
// options (film::OptionsOf) first.
FilmHandover HandOver(const std::vector<std::string>& args, bool byContent, bool bestView);

// "dir/noext" as "dir/noext.VPK", "film.bin" as "film.VDT": the name with the
// extension of `extension` (".VPK") in place of its own.
std::string NameWithExtension(const std::string& name, const std::string& extension);

}  // namespace kinema::host
