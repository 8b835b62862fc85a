// Many films in one command: the inputs as given (a folder stands for its
// films, in name order), each with the output that -o names for it (a folder
// and a format, or a name pattern), and the run of them all: several films
// at once across the cores, one progress line for the whole job, and every
// film's failure told as it comes and listed at the end. Each film's own run
// writes its output whole or not at all (files/temporary_files.h), so a
// signal leaves no film of the job half-written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kinema::tools {

// One film of the job and the output it gets.
struct BatchItem {
  std::string input;
  std::string output;
};

// How -o names each film's output: `folder`/NAME.`extension`, NAME being the
// film's name without its extension, or a pattern in which %f stands for
// NAME, %d for the name of the film's folder and %n for its number among the
// films (from 1; its extension, if any, gives the kind). An empty extension names a
// folder (a directory of pictures).
struct OutputNames {
  std::string out;        // what -o gives
  std::string extension;  // what --format gives, as the output's extension
};

// The FILM and OUT of `command` for one film: exactly two words; else the
// Usage error that says what is missing, or that several films take
// `forMany` ("-o DIR").
Status TakeFilmAndOut(const std::string& command, const std::vector<std::string>& words, const std::string& forMany,
                      std::string& film, std::string& out);

// -o names outputs by pattern when it holds %f, %d or %n.
bool IsNamePattern(const std::string& out);

// The films of the inputs: a folder gives the films in it (by their
// extension: .VDT .V16 .VPK .SVD .SVX in any case) in name order, a disk
// image the films in every folder inside it (as paths through it: GAME.HDI/
// MOVIE/A.VPK) in path order, anything else stands for itself. A folder with no film in it is refused.
Result<std::vector<std::string>> ExpandInputs(const std::vector<std::string>& given);

// Each film with the output `names` gives it; a folder -o that is missing is
// made, and so is the folder of a name pattern's outputs. Two films that
// would write the same output (refused with a pattern that tells them apart
// to give instead), and an output that is one of the films (or of
// `alsoRead`, inputs besides them), are refused before any work.
Result<std::vector<BatchItem>> NameOutputs(const std::vector<std::string>& films, const OutputNames& names,
                                           const std::vector<std::string>& alsoRead = {});

// Runs `run` on every item, `jobs` at once (each on a thread of its own),
// with one progress line labelled `label` counting the films done. A film
// that fails is told at once under its name (run/messages.h) and the job goes
// on; at the end the failures are listed and the job fails.
using ItemRun = std::function<Status(const BatchItem& item)>;
Status RunBatch(const std::string& label, const std::vector<BatchItem>& items, unsigned jobs, const ItemRun& run);

// The threads each film may take when `jobs` films run at once: the cores
// shared out, at least 1; or `given` when it is not 0.
unsigned ThreadsPerFilm(unsigned given, unsigned jobs);
// The films at once: `given`, or the cores, at most one a film.
unsigned JobsFor(unsigned given, size_t films);

}  // namespace kinema::tools
