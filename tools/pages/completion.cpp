/*
 * Turns the tables of options into the text of a bash completion script, which the page tool
 * writes out at build time. CompletionScript puts three parts together in order: the fixed helper
 * functions with their filename patterns filled in, one `case` branch for each command, and the
 * function that bash calls on Tab. A branch only sets shell variables and completes the value
 * after an option; the shared code after it then reads those variables. Table text goes into the
 * script unescaped, inside single quotes in places, so names and choices must hold no quote or
 * space.
 */
#include <cctype>
#include <string>
#include <vector>

#include "commands.h"
#include "film/disk_image.h"
#include "film/kinds.h"
#include "pages/pages.h"

namespace kinema::tools {

namespace {

// The functions every command's completion calls: films (.VDT .V16 .VPK
// .SVD .SVX in any case), the disk and CD images that hold films, and
// folders; any file; folders.
constexpr const char* kHead = R"(# bash completion for kinema-tool                            -*- shell-script -*-
# Made at build time from the commands' tables of options (tools/): the same
# options and values as each command's --help.

# The films inside the disk or CD image that $1 goes into (IMAGE/...), as
# kinema-tool info lists them; false when $1 goes into no image.
_kinema_tool_films_inside() {
  local cur=$1 image=$1 f
  while [[ $image == */* ]]; do
    image=${image%/*}
    [[ -f $image ]] || continue
    case ${image,,} in
      @IMAGE_GLOBS@)
        command -v kinema-tool >/dev/null || return 0
        while IFS= read -r f; do
          [[ ${f,,} == "${cur,,}"* ]] && COMPREPLY+=("$f")
        done < <(kinema-tool info "$image" 2>/dev/null | sed -n 's/^\(.*\): [A-Z0-9]* film, .*$/\1/p')
        return 0 ;;
    esac
    return 1
  done
  return 1
}

# Films (.VDT .V16 .VPK .SVD .SVX in any case), disk and CD images (a path
# goes on inside one, to the films in them) and directories starting with $1.
_kinema_tool_films() {
  local f
  compopt -o filenames 2>/dev/null
  _kinema_tool_films_inside "$1" && return
  while IFS= read -r f; do
    if [[ -d $f ]]; then
      COMPREPLY+=("$f")
    else
      case ${f,,} in @FILM_GLOBS@ | @IMAGE_GLOBS@) COMPREPLY+=("$f") ;; esac
    fi
  done < <(compgen -f -- "$1")
}

_kinema_tool_files() {
  local f
  compopt -o filenames 2>/dev/null
  while IFS= read -r f; do COMPREPLY+=("$f"); done < <(compgen -f -- "$1")
}

_kinema_tool_folders() {
  local f
  compopt -o filenames 2>/dev/null
  while IFS= read -r f; do COMPREPLY+=("$f"); done < <(compgen -d -- "$1")
}

)";

// The separator is left out while the text is still empty, so no words give "" and one word stands
// alone.
std::string Joined(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// The function that completes a value of `kind`, or none.
const char* Completer(ValueKind kind) {
  switch (kind) {
    case ValueKind::kFilm: return "_kinema_tool_films";
    case ValueKind::kFile: return "_kinema_tool_files";
    case ValueKind::kFolder: return "_kinema_tool_folders";
    case ValueKind::kWord: break;
  }
  // Null means there is nothing to suggest; CommandBranch then writes `:`, the shell command that
  // does nothing.
  return nullptr;
}

// One command's branch of the `case $command`: its options, what completes
// each option's value, and what its arguments complete.
std::string CommandBranch(const Command& command) {
  std::vector<std::string> options, valued, arguments;
  std::string values;
  for (const OptionRow& row : command.options()) {
    if (row.positional()) {
      const char* completer = Completer(row.kind);
      // An argument with nothing to complete still takes its place, since the script picks the
      // function by position: a number followed by a folder gives (: _kinema_tool_folders), and
      // index 1 must be the folder.
      arguments.push_back(completer != nullptr ? completer : ":");
      continue;
    }
    // Only the longest spelling is offered, so "-y,--overwrite" suggests --overwrite alone.
    options.push_back(row.longest());
    if (row.flag()) continue;
    const std::vector<std::string> spellings = row.spellings();
    // Every spelling goes in here, as the script looks up the word that was typed, short or long,
    // to know whether the next word is its value.
    valued.insert(valued.end(), spellings.begin(), spellings.end());
    values += "        " + Joined(spellings, " | ") + ") ";
    // Choices win over the row's kind: a fixed list is offered even where the kind has a
    // completer.
    if (!row.choices.empty()) {
      values += "COMPREPLY=($(compgen -W '" + Joined(row.choices, " ") + "' -- \"$cur\"))";
    } else if (const char* completer = Completer(row.kind); completer != nullptr) {
      values += std::string(completer) + " \"$cur\"";
    } else {
      values += ":";
    }
    // The `return` ends the completion here, so a word that is an option's value is never
    // completed as an option or an argument.
    values += "; return ;;\n";
  }
  options.push_back("--help");
  // The spaces inside the quotes of `valued` let the script search for a word with a space on each
  // side, so that -o is not found within --output.
  return "    " + std::string(command.name) + ")\n" +
         "      options='" + Joined(options, " ") + "'\n" +
         "      valued=' " + Joined(valued, " ") + " '\n" +
         "      arguments=(" + Joined(arguments, " ") + ")\n" +
         "      case $prev in\n" + values + "      esac\n" +
         "      ;;\n";
}

// The bash case pattern of every kind's films, in lower case: "*.vdt | *.v16 | ...".
std::string FilmGlobs() {
  std::vector<std::string> globs;
  for (const film::KindRow& row : film::KindRows()) {
    std::string glob = std::string("*") + row.extension;
    // The script lowers a filename before it matches it, so a pattern with a capital would match
    // nothing. The cast to unsigned char is needed because tolower is undefined for negative
    // values.
    for (char& c : glob) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    globs.push_back(glob);
  }
  return Joined(globs, " | ");
}

// The disk and CD images, whose films a path through them reaches.
std::string ImageGlobs() {
  std::vector<std::string> globs;
  for (const film::ImageKindRow& row : film::ImageKindRows()) {
    std::string glob = std::string("*") + row.extension;
    for (char& c : glob) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    globs.push_back(glob);
  }
  // This lands in a `case` pattern, alone or after the films' patterns, so the table needs at
  // least one row: bash rejects an empty pattern.
  return Joined(globs, " | ");
}

}  // namespace

std::string CompletionScript() {
  std::vector<std::string> names;
  std::string branches;
  for (const Command& command : Commands()) {
    names.push_back(command.name);
    branches += CommandBranch(command);
  }
  std::string head = kHead;
  const std::string mark = "@FILM_GLOBS@";
  // One replacement is enough, as the mark stands once in kHead; without it find would give npos
  // and replace would throw.
  head.replace(head.find(mark), mark.size(), FilmGlobs());
  const std::string images = "@IMAGE_GLOBS@";
  // This mark stands more than once, so the search starts again until none is left. It ends
  // because the patterns put in do not hold the mark.
  for (size_t at; (at = head.find(images)) != std::string::npos;) head.replace(at, images.size(), ImageGlobs());
  // The first loop leaves `i` at the command's word, and the second counts arguments from the word
  // after it. With two arguments in the table and four already typed, `positional` is 4 and is
  // brought down to 1, so the last argument's function completes the rest.
  return head +
         "_kinema_tool() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  local command='' i\n"
         "  COMPREPLY=()\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in\n"
         "      " + Joined(names, " | ") + ") command=${COMP_WORDS[i]}; break ;;\n"
         "    esac\n"
         "  done\n"
         "  if [[ -z $command ]]; then\n"
         "    COMPREPLY=($(compgen -W '" + Joined(names, " ") + " --help --version' -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "\n"
         "  local options valued arguments\n"
         "  case $command in\n" + branches +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "\n"
         "  # The arguments before this one (not counting options and their values)\n"
         "  # say which of the command's arguments this is; the last takes the rest.\n"
         "  local positional=0 skip=''\n"
         "  for ((i = i + 1; i < COMP_CWORD; i++)); do\n"
         "    if [[ -n $skip ]]; then skip=''; continue; fi\n"
         "    case ${COMP_WORDS[i]} in\n"
         "      -*) [[ $valued == *\" ${COMP_WORDS[i]} \"* ]] && skip=1 ;;\n"
         "      *) ((positional++)) ;;\n"
         "    esac\n"
         "  done\n"
         "  ((positional < ${#arguments[@]})) || positional=$((${#arguments[@]} - 1))\n"
         "  ${arguments[positional]} \"$cur\"\n"
         "} && complete -F _kinema_tool kinema-tool\n"
         "\n"
         "# ex: filetype=sh\n";
}

}  // namespace kinema::tools
