/*
 * Holds the one table of commands and builds the usage errors for command lines that do not fit
 * it. Lookup, the list of names in the messages and the search for a near match all walk the same
 * table, so a command added there appears in each of them. The error functions only return an
 * Error and print nothing themselves.
 */
#include "commands.h"

#include <algorithm>
#include <numeric>

#include "encode/encode.h"
#include "export/export.h"
#include "info/info.h"
#include "thumbnail/thumbnail.h"

namespace kinema::tools {

// Built on the first call and kept until the program ends, so the pointers FindCommand returns
// into it stay valid.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {InfoCommand(), ExportCommand(), EncodeCommand(), ThumbnailCommand()};
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

namespace {

// Letters to insert, delete or change to make `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the distance table is enough: row[j] holds the cost of turning the letters of `a`
  // taken so far into the first j letters of `b`. Before any letter is taken that is j insertions.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // row[j] is about to be overwritten, but its old value is the diagonal of the next column,
      // so it is saved first.
      const size_t above = row[j];
      // The three choices are to delete a letter of `a`, insert one of `b`, or keep or change the
      // pair. "exprot" reaches "export" with two changes, as a swap of neighbours has no cheaper
      // step of its own.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "info, export, encode, thumbnail"
std::string CommandNames() {
  std::string names;
  for (const Command& command : Commands()) names += std::string(names.empty() ? "" : ", ") + command.name;
  return names;
}

constexpr const char* kSeeHelp = "\nRun with --help for more information.";

}  // namespace

Error UnknownCommand(const std::string& name) {
  const std::string names = CommandNames();
  const Command* nearest = nullptr;
  size_t nearestDistance = 3;  // farther than two letters is no slip
  for (const Command& command : Commands()) {
    // Strictly less, so only distances 0 to 2 qualify and the earlier command in the table wins a
    // tie. "encod" is 1 from "encode" and gets the suggestion; a word 3 or more from every command
    // gets none.
    if (const size_t distance = EditDistance(name, command.name); distance < nearestDistance) {
      nearest = &command;
      nearestDistance = distance;
    }
  }
  std::string message = "'" + name + "' is not a command (the commands are " + names + ")";
  if (nearest != nullptr) message += "; did you mean '" + std::string(nearest->name) + "'?";
  return Error::Usage(message + kSeeHelp);
}

Error NoCommand() { return Error::Usage("name a command (the commands are " + CommandNames() + ")" + kSeeHelp); }

Error UnknownOption(const std::string& option) {
  return Error::Usage("'" + option + "' is not an option of kinema-tool itself (its own are --help and --version); " +
                      "a command's options follow it (the commands are " + CommandNames() + ")" + kSeeHelp);
}

// The parser's words are kept as they are; only the pointer to help differs, naming the command's
// own help when one is known.
Error RefusedByParser(const std::string& said, const std::string& command) {
  if (command.empty()) return Error::Usage(said + kSeeHelp);
  return Error::Usage(said + "\nRun `kinema-tool " + command + " --help` for more information.");
}

}  // namespace kinema::tools
