#include <cctype>
#include <sstream>
#include <string>

#include "commands.h"
#include "pages/pages.h"

namespace kinema::tools {

namespace {

constexpr const char* kMarker = ".\\\" options of ";

// Text as troff sets it: backslashes and hyphens escaped, no line taken for
// a request.
std::string Troff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// ".TP", the option's spellings in bold and its value in italics, its text.
std::string Entry(const OptionRow& row) {
  std::string head;
  for (const std::string& spelling : row.spellings()) {
    head += (head.empty() ? "" : ", ") + std::string("\\fB") + Troff(spelling) + "\\fR";
  }
  if (!row.flag()) head += " \\fI" + Troff(row.value) + "\\fR";
  std::string text = row.help;
  // A sentence, unless it starts with a value to be typed as it is.
  bool startsWithValue = false;
  for (const std::string& choice : row.choices) startsWithValue = startsWithValue || text.rfind(choice + " ", 0) == 0;
  if (!text.empty() && !startsWithValue) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  text += ".";
  if (!row.choices.empty()) {
    std::string choices;
    for (const std::string& choice : row.choices) choices += (choices.empty() ? "" : ", ") + choice;
    text += " " + row.value + " is one of " + choices + ".";
  }
  return ".TP\n" + head + "\n" + Troff(text) + "\n";
}

}  // namespace

Result<std::string> ManualWithOptions(const std::string& page) {
  std::istringstream lines(page);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kMarker, 0) != 0) {
      out += line + "\n";
      continue;
    }
    const std::string name = line.substr(std::string(kMarker).size());
    const Command* command = FindCommand(name);
    if (command == nullptr) return Error::Input("the manual page names no command '" + name + "'");
    for (const OptionRow& row : command->options()) {
      if (!row.positional()) out += Entry(row);
    }
  }
  return out;
}

}  // namespace kinema::tools
