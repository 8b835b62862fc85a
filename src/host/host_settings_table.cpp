/*
 * Keeps the host settings' texts in one constant table and renders them in three forms: wrapped
 * plain text for --help, troff for the manual page and a Markdown table for the README. Each
 * renderer walks the rows in table order and builds a new string, so a new row shows up in all
 * three. The help text comes from `form` and `help`, the other two from `values` and `byDefault`;
 * only the manual's path rewrites these, through Capitalised and then Troff.
 */
#include "host/host_settings_table.h"

#include <string_view>

namespace kinema::host {

namespace {

// The renderers put limits on the wording. `help` is printed as it stands, so it carries no
// backticks. `values` and `byDefault` go unescaped into Markdown cells, where a '|' would start a
// new column; `form` may hold one because only --help shows it. `values` ends without a full stop,
// since the manual adds its own.
constexpr HostSettingRow kRows[] = {
    {"KINEMA_VIDEO", "window|none", "a window, or headless (default: window if a display is reachable)",
     "`window` (SDL2 window), `none` (headless)", "`window` when a display is reachable, else `none`"},
    {"KINEMA_AUDIO", "device|none|wav:PATH",
     "the sound device, none, or what the board plays as a WAV file (several films: a WAV each, out.wav, "
     "out-2.wav, ... for wav:out.wav, each at its film's rate)",
     "`device` (SDL2 audio), `none`, `wav:PATH` (what the sound board plays, as a WAV file; with several films "
     "a WAV each, at its film's rate: the first film's in PATH, film N's with `-N` before the extension, "
     "`out.wav`, `out-2.wav`, …)",
     "`device` with a window, else `none`"},
    {"KINEMA_CLOCK", "realtime|fast", "virtual time follows the wall clock, or jumps (deterministic)",
     "`realtime` (virtual time follows the wall clock), `fast` (virtual time jumps to the next event)",
     "`realtime` with a window, else `fast`"},
    {"KINEMA_KEYS", "'500ms:RETURN 4s:ESC'", "keys typed at emulated times",
     "key script: `TIME:KEY` items in rising time, e.g. `500ms:RETURN 2.5s:UP 4s:ESC`", "none"},
    {"KINEMA_CAPTURE", "DIR", "a PNG of the screen each time it changed and the machine idles",
     "a directory (made if missing): a PNG of the screen (`screen-000001.png`, …) each time the machine idles "
     "with the screen changed since the last PNG",
     "none"},
    {"KINEMA_TRACE", "FILE", "one line per hardware access", "a file: one line per hardware access", "none"},
    {"KINEMA_MACHINE", "key=value,...", "the emulated machine (accel, base, id, chip, vram, sound, opna, irq, clock)",
     "the emulated machine, `key=value,…`: `accel`, `base`, `id`, `chip`, `vram`, `sound`, `opna`, `irq`, `clock`",
     "built-in accelerator, 86 board"},
    {"KINEMA_CONSOLE", "auto|utf8|sjis",
     "the console's text: UTF-8 under a UTF-8 locale (auto), or the Shift-JIS bytes; names you typed are printed "
     "as you typed them",
     "`utf8`, `sjis`, `auto` (UTF-8 under a UTF-8 locale, also into a pipe or a file, else the Shift-JIS bytes)",
     "`auto`"},
    {"KINEMA_OVERLAY", "auto|on|off", "the window's overlay: after a change and while the mouse moves (auto), "
     "always, or never",
     "the window's overlay: `auto` (after a change and while the mouse moves), `on` (always), `off` (never)",
     "`auto`"},
    {"KINEMA_SYNC", "sound|draw",
     "the window shows each screen when its sound reaches the speaker (sound), or as the machine draws it",
     "when the window shows a screen: `sound` (when the sound of the same moment reaches the speaker), `draw` (as "
     "the machine draws it)",
     "`sound`"},
    {"KINEMA_INI", "FILE", "the settings file in place of KINEMA.INI",
     "the settings file to read in place of `KINEMA.INI`; it must be a regular file", "none"},
    {"KINEMA_FROM", "terminal|desktop",
     "started by the desktop entry (as --desktop says): a film known by its content is played as what it holds, "
     "a refusal is shown in a window too",
     "where the player was started: `terminal`, or `desktop` (the desktop entry, which gives `--desktop` on the "
     "command line to say the same): a film whose name does not give the kind it holds (`noext`, `film.bin`, a VPK "
     "film named `.VDT`) is handed to the player under its name with the extension of what it holds "
     "(`noext.VPK`), said once on standard error, and a film the player refuses is said in a small window as well",
     "`terminal`"},
    {"KINEMA_VIEW", "given|best",
     "each film in its largest view (/M1, /A where it fits, the largest zoom) before the options given (default: "
     "best from the desktop)",
     "`best`: before the options given, each film's largest view: `/M1`, `/A` where the widened picture fits the "
     "640 pixels (a picture up to 512 pixels wide; else `/A-`), and the largest of `/X9`, `/X4`, `/X1` at which it "
     "fits the screen; `given`: the options as given",
     "`best` with `KINEMA_FROM=desktop`, else `given`"},
};

// Where --help's words start, and how wide its lines are.
constexpr size_t kHelpColumn = 36;
// Counted in bytes, which equals columns while the help texts stay ASCII. Wrapped lines have 100 -
// 36 = 64 left for words.
constexpr size_t kHelpWidth = 100;

// Text as troff sets it: backslashes and hyphens escaped, typed words in
// bold, and the few characters beyond ASCII by their troff names.
std::string Troff(std::string_view text) {
  std::string out;
  bool bold = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Each backtick flips between bold and roman, so they must come in pairs: "`-N`" becomes
    // "\fB\-N\fR". An odd one would leave the bold on past the end of the text.
    if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (text.substr(i, 3) == "…") {
      // The character is three bytes in UTF-8: two are skipped here and the loop's own step takes
      // the third. The "\&" keeps the dots from being read as a request at the start of a line.
      out += "\\&...";
      i += 2;
    } else if (text.substr(i, 2) == "×") {
      out += "\\(mu";
      i += 1;
    } else {
      out += c;
    }
  }
  // troff reads a line that begins with a dot or an apostrophe as a request; the zero-width "\&"
  // in front makes it plain text.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Only an ASCII small letter changes: "a directory" becomes "A directory", while a text that opens
// with a backtick stays as it is.
std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const HostSettingRow> HostSettingRows() { return kRows; }

std::string HostSettingsHelp() {
  std::string out;
  for (const HostSettingRow& row : kRows) {
    std::string line = std::string("  ") + row.variable + "=" + row.form;
    // "  KINEMA_VIDEO=window|none" is 26 long and gets 10 spaces. A label that reaches the column
    // still gets one space, so it never runs into its help words.
    line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : " ";
    const size_t start = line.size();
    std::string_view words = row.help;
    bool first = true;
    while (!words.empty()) {
      const size_t space = words.find(' ');
      const std::string_view word = words.substr(0, space);
      // The 1 is the space before the word, and a line of exactly 100 still fits. `first` keeps a
      // word too long for any line from being wrapped again and again: it stands alone and
      // overruns the width.
      if (!first && line.size() + 1 + word.size() > kHelpWidth) {
        out += line + "\n";
        line = std::string(kHelpColumn, ' ');
        first = true;
      }
      if (!first || line.size() > start) line += ' ';
      line += word;
      first = false;
      // The last word has no space after it. Without the npos test, space + 1 would wrap round to
      // 0 and the loop would never end.
      words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    }
    out += line + "\n";
  }
  return out;
}

std::string HostSettingsManual() {
  std::string out;
  for (const HostSettingRow& row : kRows) {
    // Capitalised runs before Troff, while the first letter is still at the front and no escape
    // stands before it. After .TP, the .B line is the entry's tag and the next line its indented
    // text.
    out += ".TP\n.B " + std::string(row.variable) + "\n" + Troff(Capitalised(row.values)) + ".\n";
    // The comparison goes through string_view to compare characters and not pointers. Only the
    // bare word none drops the line; the README table prints it like other defaults.
    if (std::string_view(row.byDefault) != "none") out += "Default: " + Troff(row.byDefault) + ".\n";
  }
  return out;
}

std::string HostSettingsReadmeTable() {
  std::string out = "| variable | values | default |\n|---|---|---|\n";
  for (const HostSettingRow& row : kRows) {
    // The backticks inside the texts stay, as Markdown reads them as code marks; only the
    // variable's name needs its own added.
    out += "| `" + std::string(row.variable) + "` | " + row.values + " | " + row.byDefault + " |\n";
  }
  return out;
}

}  // namespace kinema::host
