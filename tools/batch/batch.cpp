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

#include "files/paths.h"
#include "film/folder_films.h"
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
  if (name.empty()) name = fs::path(path).parent_path().filename().string();
  const size_t dot = name.find_last_of('.');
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
  if (words.size() < 2) return Error::Usage(command + " " + words[0] + ": give OUT after the film, or a folder with -o DIR");
  if (words.size() > 2) {
    return Error::Usage(command + " takes one FILM and OUT; for several films give their folder with " + forMany);
  }
  film = words[0];
  out = words[1];
  return {};
}

bool IsNamePattern(const std::string& out) { return out.find("%f") != std::string::npos; }

Result<std::vector<std::string>> ExpandInputs(const std::vector<std::string>& given) {
  std::vector<std::string> films;
  for (const std::string& input : given) {
    std::error_code code;
    if (input == "-" || !fs::is_directory(input, code)) {
      films.push_back(input);
      continue;
    }
    Result<std::vector<std::string>> inside = FilmsIn(input);
    if (!inside) return inside.error();
    films.insert(films.end(), inside->begin(), inside->end());
  }
  return films;
}

Result<std::vector<BatchItem>> NameOutputs(const std::vector<std::string>& films, const OutputNames& names) {
  const bool pattern = IsNamePattern(names.out);
  std::vector<BatchItem> items;
  std::map<std::string, std::string> taken;  // output -> the film that writes it
  for (const std::string& film : films) {
    const std::string name = NameWithoutExtension(film);
    std::string output;
    if (pattern) {
      output = names.out;
      for (size_t at = output.find("%f"); at != std::string::npos; at = output.find("%f", at + name.size())) {
        output.replace(at, 2, name);
      }
    } else {
      output = names.out;
      while (output.size() > 1 && output.back() == '/') output.pop_back();
      output += "/" + name + (names.extension.empty() ? "" : "." + names.extension);
    }
    if (const auto [at, inserted] = taken.emplace(output, film); !inserted) {
      return Error::Usage(at->second + " and " + film + " would both write " + output +
                          (pattern ? "" : " (give a name pattern such as -o 'out/%f." + names.extension + "')"));
    }
    items.push_back({film, output});
  }
  std::error_code code;
  if (!pattern && !fs::is_directory(names.out, code) && mkdir(names.out.c_str(), DirectoryMode()) != 0) {
    return Error::Output("-o " + names.out + ": cannot make the folder: " + std::strerror(errno), names.out);
  }
  return items;
}

unsigned JobsFor(unsigned given, size_t films) {
  const unsigned jobs = given != 0 ? given : AvailableCores();
  return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(jobs, films)));
}

unsigned ThreadsPerFilm(unsigned given, unsigned jobs) {
  if (given != 0) return given;
  return std::max(1u, AvailableCores() / std::max(1u, jobs));
}

Status RunBatch(const std::string& label, const std::vector<BatchItem>& items, unsigned jobs, const ItemRun& run) {
  Progress progress(label, items.size(), "films", Progress::Scope::kWholeJob);
  std::atomic<size_t> next{0};
  std::mutex doneMutex;
  uint64_t done = 0;
  std::vector<char> failed(items.size(), 0);
  auto work = [&] {
    for (size_t i = next++; i < items.size() && !Interrupted(); i = next++) {
      const BatchItem& item = items[i];
      TellingOf telling(item.input);
      if (const Status status = run(item); !status) {
        Tell(status.error());
        failed[i] = 1;
      }
      std::lock_guard lock(doneMutex);
      progress.Update(++done);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  progress.Done();
  if (Interrupted()) return Told(ErrorKind::Input);
  std::string names;
  size_t count = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!failed[i]) continue;
    names += "\n  " + items[i].input;
    ++count;
  }
  if (count == 0) return {};
  return Error::Input(Counted(count, "film", "films") + " of " + GroupedNumber(items.size()) + " failed:" + names);
}

}  // namespace kinema::tools
