/*
 * Turns the inputs of a command into a list of films with their outputs, then runs them on several
 * threads. ExpandInputs comes first, and its list goes to NameOutputs, which settles every output
 * name and makes the folders before any film is begun. JobsFor and ThreadsPerFilm divide the cores
 * between films at once and threads inside a film. In RunBatch the workers share an atomic index
 * that hands out the films, a mutex over the count of films done, and one failure flag per film,
 * read after the threads are joined.
 */
#include "batch/batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "files/output_place.h"
#include "files/paths.h"
#include "film/folder_films.h"
#include "film/image_files.h"
#include "reader/film.h"
#include "run/cores.h"
#include "run/messages.h"
#include "run/progress.h"
#include "run/signals.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

namespace fs = std::filesystem;

// The last name of a path, without its extension: "MOVIE" of "films/MOVIE.VPK".
std::string NameWithoutExtension(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  // A path that ends in a slash has an empty last name, so "films/" takes "films" from its parent
  // instead.
  if (name.empty()) name = fs::path(path).parent_path().filename().string();
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes ("A.B.VPK" gives "A.B"), and a name whose only dot leads it is
  // kept whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The films in `folder`, by the film library's rule (the player takes the
// same); what it passes over that bears a film's name is said.
Result<std::vector<std::string>> FilmsIn(const std::string& folder) {
  film::FolderFilms found = film::FilmsOfFolder(folder);
  if (!found.error.empty()) return Error::Input(folder + ": " + found.error, folder);
  for (const film::PassedOver& passed : found.passedOver) Progress::Say("kinema-tool: " + film::PassedOverNote(passed) + "\n");
  if (found.films.empty()) return Error::Input(folder + ": holds no film (" + FilmExtensions() + ")", folder);
  return std::move(found.films);
}

}  // namespace

Status TakeFilmAndOut(const std::string& command, const std::vector<std::string>& words, const std::string& forMany,
                      std::string& film, std::string& out) {
  // The message reads words[0], so the caller must give at least one word. `film` and `out` are
  // set only on success.
  if (words.size() < 2) return Error::Usage(command + " " + words[0] + ": give OUT after the film, or a folder with -o DIR");
  if (words.size() > 2) {
    return Error::Usage(command + " takes one FILM and OUT; for several films give their folder with " + forMany);
  }
  film = words[0];
  out = words[1];
  return {};
}

bool IsNamePattern(const std::string& out) {
  return out.find("%f") != std::string::npos || out.find("%d") != std::string::npos ||
         out.find("%n") != std::string::npos;
}

namespace {

// The name of the folder a film lies in: "a" of "a/MOVIE.VDT", the current
// folder's name for a film named without one.
std::string FolderName(const std::string& film) {
  std::error_code code;
  fs::path folder = fs::path(film).parent_path();
  // A film named without a folder lies in ".", which has to be made absolute and resolved before
  // it has a name to give.
  if (folder.empty()) folder = ".";
  const fs::path absolute = fs::weakly_canonical(fs::absolute(folder, code), code);
  std::string name = absolute.filename().string();
  // The root folder has no last name, and neither has the empty path that a failed lookup leaves;
  // "root" keeps %d from expanding to nothing.
  return name.empty() ? "root" : name;
}

// `pattern` for the film `index` of `count`: %f its name, %d its folder's
// name, %n its number from 1 (as many digits as the count has).
std::string Expand(const std::string& pattern, const std::string& film, size_t index, size_t count) {
  std::string number = std::to_string(index + 1);
  // Zeros in front keep the outputs in film order when sorted by name: index 4 of 12 films gives
  // "05". `index` must be below `count`, or the subtraction would wrap.
  number.insert(0, std::to_string(count).size() - number.size(), '0');
  const std::string values[] = {NameWithoutExtension(film), FolderName(film), number};
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The letters of "fdn" stand in the same order as `values`, so the position found is also the
    // index of the value. A % before another letter, or at the end, is copied as it stands. Values
    // go straight to `out`, so a % inside a film's name is not expanded again.
    const size_t which = i + 1 < pattern.size() ? std::string("fdn").find(pattern[i + 1]) : std::string::npos;
    if (pattern[i] == '%' && which != std::string::npos) {
      out += values[which];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// The outputs of `films` by `pattern`; the first film that would write an
// output another already writes is `clash` (films.size(): none).
std::vector<std::string> OutputsOf(const std::vector<std::string>& films, const std::string& pattern, size_t& clash,
                                   size_t& first) {
  std::vector<std::string> outputs;
  std::map<std::string, size_t> taken;
  clash = films.size();
  for (size_t i = 0; i < films.size(); ++i) {
    outputs.push_back(Expand(pattern, films[i], i, films.size()));
    // emplace leaves an existing entry alone, so `at->second` is the earliest film with that
    // output. Only the first clash is kept, enough for one error message.
    if (const auto [at, inserted] = taken.emplace(outputs.back(), i); !inserted && clash == films.size()) {
      clash = i;
      first = at->second;
    }
  }
  return outputs;
}

// A pattern that tells the films apart, from `pattern` (which holds %f):
// their folders' names before their names, else their numbers.
std::string PatternThatTellsApart(const std::vector<std::string>& films, const std::string& pattern) {
  const size_t at = pattern.rfind("%f");
  // "out/%f.VPK" becomes "out/%d-%f.VPK". If two films share both folder name and film name, as
  // x/a/M.VDT and y/a/M.VDT do, that still clashes and the number is tried next.
  for (const char* prefix : {"%d-", "%n-"}) {
    std::string candidate = pattern;
    candidate.insert(at == std::string::npos ? 0 : at, prefix);
    size_t clash = 0, first = 0;
    (void)OutputsOf(films, candidate, clash, first);
    if (clash == films.size()) return candidate;
  }
  std::string numbered = pattern;
  numbered.insert(at == std::string::npos ? 0 : at, "%n-");
  return numbered;
}

}  // namespace

Result<std::vector<std::string>> ExpandInputs(const std::vector<std::string>& given) {
  std::vector<std::string> films;
  for (const std::string& input : given) {
    std::error_code code;
    // A path that does not exist is no directory either, so it passes through here and is left for
    // the film's own run to refuse.
    if (input == "-" || (!fs::is_directory(input, code) && !film::IsImageFile(input))) {
      films.push_back(input);
      continue;
    }
    const std::vector<std::string> inside = KINEMA_TRY(FilmsIn(input));
    // The order given is kept and repeats are not dropped: a film given twice clashes with itself
    // in NameOutputs unless the pattern holds %n.
    films.insert(films.end(), inside.begin(), inside.end());
  }
  return films;
}

Result<std::vector<BatchItem>> NameOutputs(const std::vector<std::string>& films, const OutputNames& names,
                                           const std::vector<std::string>& alsoRead) {
  const bool pattern = IsNamePattern(names.out);
  std::string folder = names.out;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A folder is the pattern DIR/%f.EXTENSION.
  const std::string byName =
      pattern ? names.out : folder + "/%f" + (names.extension.empty() ? "" : "." + names.extension);
  size_t clash = 0, first = 0;
  const std::vector<std::string> outputs = OutputsOf(films, byName, clash, first);
  // `first` means something only when there is a clash; without one it keeps its starting 0.
  if (clash != films.size()) {
    return Error::Usage(films[first] + " and " + films[clash] + " would both write " + outputs[clash] +
                        " (give a name pattern that tells them apart, such as -o '" +
                        PatternThatTellsApart(films, byName) + "': %d is a film's folder, %n its number)");
  }
  std::vector<BatchItem> items;
  for (size_t i = 0; i < films.size(); ++i) items.push_back({films[i], outputs[i]});
  std::vector<std::string> read = films, written;
  read.insert(read.end(), alsoRead.begin(), alsoRead.end());
  for (const BatchItem& item : items) written.push_back(item.output);
  // This stands before the folders are made, so a refused command leaves no new folder behind.
  KINEMA_TRY(RefuseOutputsOverInputs(read, written));
  // The folder -o names, or each folder a name pattern's outputs go into.
  std::vector<std::string> folders;
  if (!pattern) {
    folders.push_back(names.out);
  } else {
    for (const BatchItem& item : items) {
      std::string parent = fs::path(item.output).parent_path().string();
      if (!parent.empty() && std::find(folders.begin(), folders.end(), parent) == folders.end()) {
        folders.push_back(parent);
      }
    }
  }
  for (const std::string& made : folders) {
    std::error_code code;
    // mkdir makes one level only, so a missing parent is an error here, as is a regular file of
    // that name.
    if (!fs::is_directory(made, code) && mkdir(made.c_str(), DirectoryMode()) != 0) {
      return Error::Output("-o " + names.out + ": cannot make the folder" + (pattern ? " " + made + ": " : ": ") +
                               std::strerror(errno),
                           made);
    }
  }
  return items;
}

unsigned JobsFor(unsigned given, size_t films) {
  const unsigned jobs = given != 0 ? given : AvailableCores();
  // 8 jobs for 3 films give 3, and an empty list still gives 1.
  return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(jobs, films)));
}

unsigned ThreadsPerFilm(unsigned given, unsigned jobs) {
  if (given != 0) return given;
  // 16 cores over 3 films at once give 5 threads each; 4 cores over 8 films would give 0, hence
  // the outer max. The inner one guards the division against 0 jobs.
  return std::max(1u, AvailableCores() / std::max(1u, jobs));
}

Status RunBatch(const std::string& label, const std::vector<BatchItem>& items, unsigned jobs, const ItemRun& run) {
  Progress progress(label, items.size(), "films", Progress::Scope::kWholeJob);
  std::atomic<size_t> next{0};
  std::mutex doneMutex;
  uint64_t done = 0;
  // Chars rather than bools: vector<bool> packs its flags into shared words, which threads could
  // not set side by side without a lock.
  std::vector<char> failed(items.size(), 0);
  auto work = [&] {
    // Each index goes to one thread alone. After an interrupt no further film is taken, while
    // those already begun return through their own runs.
    for (size_t i = next++; i < items.size() && !Interrupted(); i = next++) {
      const BatchItem& item = items[i];
      TellingOf telling(item.input);
      if (const Status status = run(item); !status) {
        Tell(status.error());
        failed[i] = 1;
      }
      // Counting and showing under one lock keeps the progress line from going backwards. A film
      // that failed counts as done too.
      std::lock_guard lock(doneMutex);
      progress.Update(++done);
    }
  };
  std::vector<std::thread> threads;
  // The calling thread works as well, so `jobs` of 4 starts 3 threads.
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  progress.Done();
  // Films that were not begun carry no failure flag, so a list made after an interrupt would
  // mislead; the job ends here without one.
  if (Interrupted()) return Told(ErrorKind::Input);
  std::string names;
  size_t count = 0;
  // Going through the items again lists the failures in the order of the films, not the order in
  // which they failed.
  for (size_t i = 0; i < items.size(); ++i) {
    if (!failed[i]) continue;
    names += "\n  " + items[i].input;
    ++count;
  }
  if (count == 0) return {};
  return Error::Input(Counted(count, "film", "films") + " of " + GroupedNumber(items.size()) + " failed:" + names);
}

}  // namespace kinema::tools
