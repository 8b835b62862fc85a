/*
 * Builds the host's English usage text and handles the arguments that are the host's own. The
 * desktop word is cut out of the argument list in place; --help and --version are answered at
 * once, with an exit code for the caller. The usage is joined in order, with the settings table's
 * text in the middle. Nothing is kept between calls.
 */
#include "host/usage.h"

#include <cerrno>
#include <cstring>

#include "host/host_settings_table.h"
#include "kinema_version.h"

namespace kinema::host {

namespace {

// Before the host settings.
const char kHostUsage[] =
    "Usage: kinema [OPTION]... FILM...\n"
    "Plays a PC-9821 film (.VDT, .V16, .VPK, .SVD, .SVX) as the DOS player does, over an\n"
    "emulated PC-9821, in a window with sound where a display is reachable.\n"
    "Several films, or a folder (its films in name order), are played one after the other\n"
    "in the same window, each with all the options; a film the player refuses is skipped.\n"
    "The exit status is then the first failure's, else the last film's.\n"
    "A path goes on inside a disk or CD image (HDI, NHD, FDI, D88, HDM, ISO, BIN/CUE):\n"
    "GAME.HDI/MOVIE/OPENING.VPK plays the film inside; GAME.HDI alone plays every film\n"
    "inside in turn. A broken image is said on standard error and ends with 255.\n"
    "\n"
    "Options are the DOS program's: '/' or '-', a letter in either case, a number right\n"
    "after it (/V7). An argument with a second '/' is a path, not an option.\n"
    "  /?, /H       print the DOS program's own usage (Shift-JIS) and end\n"
    "  /A, /A-      widen the picture by 1.25 for the aspect ratio / do not\n"
    "  /B-          do not use the accelerator's BitBlt engine\n"
    "  /Fn          start playing at frame n\n"
    "  /I           print the film's header report and end\n"
    "  /K, /K-      play at once, without the poster / show the poster and wait for a key\n"
    "  /L, /L-      skip lines when the picture is enlarged / write every line\n"
    "  /Mn          screen: 0 = 640 x 400, 1 = 640 x 480\n"
    "  /Pn          sound: 1 = through the 86 board, 0 = silent\n"
    "  /R, /R-      repeat the film / play it once\n"
    "  /SAn, /SBn   the A or B point of A-B repeat; both set: A-B repeat from the start\n"
    "  /Vn          volume 0 to 15 (default 15)\n"
    "  /Xn          enlarge: n = 1, 4 or 9 for 1x, 2x or 3x\n"
    "A film's true shape: /A (/M1 /A /X9 shows a 128 x 120 film as 480 x 360, 4:3).\n"
    "Settings: KINEMA.INI beside the program; once installed, in $XDG_CONFIG_HOME/kinema/\n"
    "(~/.config/kinema/ by default).\n"
    "\n"
    "Host settings (environment):\n"
    // the host settings, from their table
    ;

// The leading newline sets this part off from the settings text before it. The exit codes are
// written out by hand, so a changed code must be changed here too.
const char kHostUsageAfterSettings[] =
    "\n"
    "Keys (PC-98 keys at the window):\n"
    "  Return, Space      start from the poster; Return quits and Space pauses while playing\n"
    "  Esc                quit\n"
    "  Left / 8           back 5 frames / forward 1 frame (at the poster: the frame before / after)\n"
    "  Up / Down          zoom 1x, 2x, 3x\n"
    "  Page Up / Down     volume up / down\n"
    "  0 - =              set point A, set point B, A-B repeat on or off\n"
    "  1-9                the cells of the 3 x 3 grid (7 8 9 the top row, 1 2 3 the bottom)\n"
    "  The keypad's 0-9 , . do the same as the main row's 0-9 - =.\n"
    "  The host's own, never the emulated keyboard's:\n"
    "  F11, Alt+Return    full screen on / off\n"
    "  F12                save a PNG of the emulated screen in the current directory\n"
    "  Alt+O              the overlay: always shown, always hidden, back to after changes\n"
    "  Alt+Right / Left   the next / the previous film, when several are named\n"
    "\n"
    "Exit status:\n"
    "  0    played to the end or quit (also by closing the window, or when the display\n"
    "       was lost), after /?, /H, /I, the display test, and after --help and --version\n"
    "  1    standard output could not be written (--help, --version, /I, the player's text)\n"
    "  2    a bad host setting, or the window could not be opened\n"
    "  3    the emulated machine stopped a wait that nothing could end\n"
    "  4    a host output (the WAV, the trace, a screen capture) could not be written\n"
    "  255  no film, or an error found before playback (the message says which)\n"
    "  128+N  ended by signal N (INT, TERM, HUP, QUIT), through the player's quit path\n"
    "\n"
    "kinema --help shows this text, kinema --version the version.\n";

}  // namespace

// C++ cannot add two char arrays, so the sum works only because the middle term is a string
// object.
std::string HostUsage() { return kHostUsage + HostSettingsHelp() + kHostUsageAfterSettings; }

const char kDesktopWord[] = "--desktop";

// Closes the gaps in place: kept is the next slot to fill and never passes i, so no argument is
// overwritten before it is read. With kinema --desktop A.VPK --desktop, argc goes from 4 to 2 and
// argv[1] becomes A.VPK. argc must be at least 1.
bool TakeDesktopWord(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kDesktopWord) != 0) argv[kept++] = argv[i];
  }
  const bool taken = kept != argc;
  argc = kept;
  // By convention argv ends with a null pointer, so the shortened list needs its own.
  argv[argc] = nullptr;
  return taken;
}

const char kHelpPointer[] = "kinema: the usage above is the DOS program's; kinema --help gives the player's in English\n";

// The first match decides: --version --help prints the version only.
std::optional<int> AnswerHostCommandLine(int argc, const char* const* argv, std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    bool help = std::strcmp(argv[i], "--help") == 0;
    if (!help && std::strcmp(argv[i], "--version") != 0) continue;
    const std::string usage = help ? HostUsage() : std::string();
    // Cleared after the text is built, so that an older value is not taken for the write's.
    errno = 0;
    if (help) std::fputs(usage.c_str(), out);
    else std::fprintf(out, "kinema %s\n", kVersion);
    // The print itself may write out a full buffer and fail; the flush can then succeed with
    // nothing left, while ferror stays set.
    const int writing = errno;
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
    // The flush's reason comes first, then the print's, then EIO when neither left one. If the
    // print sets ENOSPC and the flush leaves errno at 0, ENOSPC is reported.
    const int failure = errno != 0 ? errno : writing != 0 ? writing : EIO;
    std::fprintf(stderr, "kinema: standard output: cannot write: %s\n", std::strerror(failure));
    return 1;
  }
  return std::nullopt;
}

}  // namespace kinema::host
