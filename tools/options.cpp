#include "options.h"

#include <sstream>

namespace kinema::tools {

std::vector<std::string> OptionRow::spellings() const {
  std::vector<std::string> found;
  std::stringstream list(names);
  for (std::string name; std::getline(list, name, ',');) found.push_back(name);
  return found;
}

std::string OptionRow::longest() const {
  std::string longest;
  for (const std::string& name : spellings()) {
    if (name.size() > longest.size()) longest = name;
  }
  return longest;
}

OptionRow::Binder Flag(bool& into) {
  return [&into](CLI::App& command, const OptionRow& row) { return command.add_flag(row.names, into, row.help); };
}

void AddOptions(CLI::App& command, const std::vector<OptionRow>& rows) {
  for (const OptionRow& row : rows) {
    if (!row.bind) {
      // Shown in --help; never filled, as the argument before it takes every word.
      command.add_option(row.names, row.help)->type_name("");
      continue;
    }
    CLI::Option* option = row.bind(command, row);
    option->type_name(row.value);
    if (row.positional()) option->required();
    // In any case (--format VPK), taken as the row gives it.
    if (!row.choices.empty()) option->check(CLI::IsMember(row.choices, CLI::ignore_case));
  }
}

}  // namespace kinema::tools
