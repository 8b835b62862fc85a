// A command's table of options: every argument and option it takes, with
// the name of its value, its help text, the values it is limited to and what
// its value is (a film, any file, a folder). The one place an option is
// written: CLI11 registers it from its row, `--help` shows the row, and the
// bash completion and the manual page's option lists are made from the same
// rows (tools/pages).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace kinema::tools {

// What a value names, for completion: nothing to complete (a number, a
// text), a film, any file, or a folder.
enum class ValueKind { kWord, kFilm, kFile, kFolder };

struct OptionRow {
  // Registers the row's option with CLI11 into the command's own variable.
  using Binder = std::function<CLI::Option*(CLI::App& command, const OptionRow& row)>;

  std::string names;  // as CLI11 takes them: "-y,--overwrite"; an argument's: "FILM"
  std::string value;  // its value's name ("N", "A-B"); empty for a flag
  std::string help;   // its text in --help and the manual page
  Binder bind;  // none for an argument that the one before it takes (FILM... OUT: the command takes the last word)
  std::vector<std::string> choices = {};  // the only values it takes, where it takes only some
  ValueKind kind = ValueKind::kWord;

  bool flag() const { return value.empty(); }
  bool positional() const { return names[0] != '-'; }
  // "-y" and "--overwrite" of "-y,--overwrite".
  std::vector<std::string> spellings() const;
  // "--overwrite", or the only spelling there is.
  std::string longest() const;
};

// The binders: an option that fills `into`, with CLI11's checks after it
// (CLI::Range(1, 16)); a flag that sets `into`.
template <typename T, typename... Checks>
OptionRow::Binder Into(T& into, Checks... checks) {
  // As Validators: a copied CLI::IsMember would take itself for its set.
  std::vector<CLI::Validator> validators{static_cast<const CLI::Validator&>(checks)...};
  return [&into, validators](CLI::App& command, const OptionRow& row) {
    CLI::Option* option = command.add_option(row.names, into, row.help);
    for (const CLI::Validator& validator : validators) option->check(validator);
    return option;
  };
}
OptionRow::Binder Flag(bool& into);

// Registers every row with `command`: each with its value's name and, where
// it has choices, a check that its value is one of them (in any case); arguments are
// required.
void AddOptions(CLI::App& command, const std::vector<OptionRow>& rows);

}  // namespace kinema::tools
