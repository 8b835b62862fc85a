// The DOS program's main: the command line, the checks that can refuse a run,
// then display and sound set-up, playback and clean-up in a fixed order.
#include "dos/app/entry.h"

#include <cstring>

#include <string>

#include "dos/movie/header_report.h"
#include "dos/options/options.h"
#include "dos/app/settings.h"
#include "dos/display/display_mode.h"
#include "dos/display/display_test.h"
#include "dos/display/port_map.h"
#include "dos/display/vram_blit.h"
#include "dos/movie/movie_header.h"
#include "platform/platform.h"
#include "dos/player/playback.h"
#include "dos/sound/pcm_output.h"
#include "film/player_messages.h"

namespace kinema {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 255;
// An option that lets the program go on to the next argument.
constexpr int kGoOn = -1;

constexpr char kBanner[] =
    "KINEMA - Movie player for the CL-GD54xx accelerator - Version 1.00\n"
    "Rebuilt by the KINEMA developers for the PC-9821 and its emulation\n"
    "\n";

constexpr char kUsage[] =
    // Usage : KINEMA [</|->Option...] <DATA file>
    "Usage : KINEMA [</|->Option...] <DATA file>\n"
    // [Option]
    "[Option]\n"
    // /A    アスペクト比補正をする
    "      /A    \x83\x41\x83\x58\x83\x79\x83\x4E\x83\x67\x94\xE4\x95\xE2\x90\xB3\x82\xF0\x82\xB7\x82\xE9\n"
    // /B    アクセラレータのBitBltをONにする(default)
    "      /B    \x83\x41\x83\x4E\x83\x5A\x83\x89\x83\x8C\x81\x5B\x83\x5E\x82\xCC" "BitBlt\x82\xF0ON\x82\xC9\x82\xB7\x82\xE9(default)\n"
    // /Fn   再生を開始するフレームを指定する(n = フレーム位置)
    "      /Fn   \x8D\xC4\x90\xB6\x82\xF0\x8A\x4A\x8E\x6E\x82\xB7\x82\xE9\x83\x74\x83\x8C\x81\x5B\x83\x80\x82\xF0\x8E\x77\x92\xE8\x82\xB7\x82\xE9(n = \x83\x74\x83\x8C\x81\x5B\x83\x80\x88\xCA\x92\x75)\n"
    // /I    ヘッダ情報のみを表示する
    "      /I    \x83\x77\x83\x62\x83\x5F\x8F\xEE\x95\xF1\x82\xCC\x82\xDD\x82\xF0\x95\x5C\x8E\xA6\x82\xB7\x82\xE9\n"
    // /K    ポスター画像表示(キー待ち)をしないでいきなり再生する
    "      /K    \x83\x7C\x83\x58\x83\x5E\x81\x5B\x89\xE6\x91\x9C\x95\x5C\x8E\xA6(\x83\x4C\x81\x5B\x91\xD2\x82\xBF)\x82\xF0\x82\xB5\x82\xC8\x82\xA2\x82\xC5\x82\xA2\x82\xAB\x82\xC8\x82\xE8\x8D\xC4\x90\xB6\x82\xB7\x82\xE9\n"
    // /L    拡大再生時にラインを間引きする
    "      /L    \x8A\x67\x91\xE5\x8D\xC4\x90\xB6\x8E\x9E\x82\xC9\x83\x89\x83\x43\x83\x93\x82\xF0\x8A\xD4\x88\xF8\x82\xAB\x82\xB7\x82\xE9\n"
    // /Mn   ディスプレイモードの指定(n = 0 or 1)
    "      /Mn   \x83\x66\x83\x42\x83\x58\x83\x76\x83\x8C\x83\x43\x83\x82\x81\x5B\x83\x68\x82\xCC\x8E\x77\x92\xE8(n = 0 or 1)\n"
    // /Pn   PCM音源の指定(n = 0 or 1)
    "      /Pn   PCM\x89\xB9\x8C\xB9\x82\xCC\x8E\x77\x92\xE8(n = 0 or 1)\n"
    // /R    リピート再生する
    "      /R    \x83\x8A\x83\x73\x81\x5B\x83\x67\x8D\xC4\x90\xB6\x82\xB7\x82\xE9\n"
    // /Sxn  ABリピートのA(B)ポイントを設定して
    "      /Sxn  AB\x83\x8A\x83\x73\x81\x5B\x83\x67\x82\xCC" "A(B)\x83\x7C\x83\x43\x83\x93\x83\x67\x82\xF0\x90\xDD\x92\xE8\x82\xB5\x82\xC4\n"
    //       最初からABリピートを行う(x = A or B, n = フレーム位置)
    "            \x8D\xC5\x8F\x89\x82\xA9\x82\xE7" "AB\x83\x8A\x83\x73\x81\x5B\x83\x67\x82\xF0\x8D\x73\x82\xA4(x = A or B, n = \x83\x74\x83\x8C\x81\x5B\x83\x80\x88\xCA\x92\x75)\n"
    // /Vn   ボリュームを設定する(n = 0-15, default:15)
    "      /Vn   \x83\x7B\x83\x8A\x83\x85\x81\x5B\x83\x80\x82\xF0\x90\xDD\x92\xE8\x82\xB7\x82\xE9(n = 0-15, default:15)\n"
    // /Xn   n倍拡大再生する(n = 4 or 9)
    "      /Xn   n\x94\x7B\x8A\x67\x91\xE5\x8D\xC4\x90\xB6\x82\xB7\x82\xE9(n = 4 or 9)\n";

// %s は指定範囲が無効です.\n
constexpr char kOutOfRange[] = "%s \x82\xCD\x8E\x77\x92\xE8\x94\xCD\x88\xCD\x82\xAA\x96\xB3\x8C\xF8\x82\xC5\x82\xB7.\n";
// %s は指定が無効です.\n
constexpr char kBadChoice[] = "%s \x82\xCD\x8E\x77\x92\xE8\x82\xAA\x96\xB3\x8C\xF8\x82\xC5\x82\xB7.\n";
// %s は無効なオプションです.\n
constexpr char kBadOption[] =
    "%s \x82\xCD\x96\xB3\x8C\xF8\x82\xC8\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xC5\x82\xB7.\n";
// CLGD-54xxが存在しません\n (no full stop)
constexpr char kNoAccelerator[] = "CLGD-54xx\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n";
// PCM音源が見つかりません.\n
constexpr char kNoSoundBoard[] = "PCM\x89\xB9\x8C\xB9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";
// PCMファイルを指定して下さい.\n
constexpr char kNoMovie[] =
    "PCM\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8E\x77\x92\xE8\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.\n";

constexpr char kSettingsFileName[] = "KINEMA.INI";

void Print(const char* text) { ConsoleWrite(text, std::char_traits<char>::length(text)); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The switches: the letter alone turns the feature on (`onValue`), a '-' as
// the third character turns it off (`offValue`).
void SetSwitch(uint16_t& flag, const char* argument, uint16_t onValue, uint16_t offValue) {
  flag = argument[2] == '-' ? offValue : onValue;
}

// Applies one option; kGoOn, or the exit code when it ends the program.
int ApplyOption(const char* argument, const std::string& movieName) {
  PlayerOptions& options = playerOptions;
  const uint32_t frameCount = movieHeader.frameCount;
  const char* value = argument + 2;
  switch (Upper(argument[1])) {
    case '?':
    case 'H':
      Print(kUsage);
      return kExitOk;
    case 'A':
      SetSwitch(options.aspectOff, argument, 0, 255);
      return kGoOn;
    case 'B':
      // /B is the default and cannot undo an earlier /B-.
      if (argument[2] == '-') options.bltOff = 255;
      return kGoOn;
    case 'F':
      options.startFrame = ParseNumber(value);
      if (options.startFrame >= frameCount) ConsolePrintf(kOutOfRange, argument);
      return kGoOn;
    case 'I':
      ConsolePrintf("Information of %s\n\n", movieName.c_str());
      PrintHeaderReport();
      return kExitOk;
    case 'K':
      SetSwitch(options.skipPoster, argument, 255, 0);
      return kGoOn;
    case 'L':
      SetSwitch(options.lineSkipOff, argument, 0, 255);
      return kGoOn;
    case 'M':
      options.displayMode = ParseNumber(value);
      if (options.displayMode > 1) {
        ConsolePrintf(kBadChoice, argument);
        return kExitError;
      }
      return kGoOn;
    case 'P':
      options.pcmEnabled = ParseNumber(value);
      if (options.pcmEnabled > 1) {
        ConsolePrintf(kBadChoice, argument);
        return kExitError;
      }
      return kGoOn;
    case 'R':
      SetSwitch(options.repeatOff, argument, 0, 255);
      return kGoOn;
    case 'S': {
      // Negative points pass the check; the points are signed, the count is not.
      char point = Upper(argument[2]);
      if (point == 'A') {
        options.pointA = static_cast<int16_t>(ParseNumber(argument + 3));
        if (int64_t{options.pointA} >= int64_t{frameCount}) ConsolePrintf(kOutOfRange, argument);
      } else if (point == 'B') {
        options.pointB = static_cast<int16_t>(ParseNumber(argument + 3));
        if (int64_t{options.pointB} > int64_t{frameCount}) ConsolePrintf(kOutOfRange, argument);
      }
      return kGoOn;
    }
    case 'T': {
      const char* test = "TEST";
      int i = 0;
      while (i < 4 && Upper(argument[1 + i]) == test[i]) ++i;
      if (i == 4) RunDisplayTest();
      return kExitOk;
    }
    case 'V':
      options.volume = static_cast<int16_t>(ParseNumber(value));
      if (options.volume < 0 || options.volume > 15) {
        ConsolePrintf(kOutOfRange, argument);
        return kExitError;
      }
      return kGoOn;
    case 'X': {
      uint16_t factor = ParseNumber(value);
      options.zoom = factor == 1 ? 1 : factor == 4 ? 2 : factor == 9 ? 3 : factor;
      if (factor != 1 && factor != 4 && factor != 9) {
        ConsolePrintf(kOutOfRange, argument);
        return kExitError;
      }
      return kGoOn;
    }
    default:
      ConsolePrintf(kBadOption, argument);
      return kExitError;
  }
}

}  // namespace

std::string SettingsPath() {
  if (const char* named = SettingsFileOverride()) return named;
  std::string program = ProgramFilePath();
  size_t end = program.find_last_of("/\\:");
  return (end == std::string::npos ? std::string() : program.substr(0, end + 1)) + kSettingsFileName;
}

// On the host a film may be named by an absolute path, which starts with '/'
// as an option does; an argument with a second '/' is a path, since no option
// holds one.
bool IsOption(const char* argument) {
  if (argument[0] == '/') return std::strchr(argument + 1, '/') == nullptr;
  return argument[0] == '-';
}

int RunKinema(int argc, const char* const* argv) {
  if (argc <= 1) {
    Print(kBanner);
    Print(kUsage);
    return kExitError;
  }

  // Any length of host path; the last name given is the film.
  std::string movieName;
  for (int i = 1; i < argc; ++i) {
    if (!IsOption(argv[i])) movieName = argv[i];
  }

  Print(kBanner);

  if (!movieName.empty()) {
    SetPerFilmOptions(playerOptions);
    if (OpenMovie(movieName.c_str()) != 0) return kExitError;
    if (movieHeader.compressionWord1 != 0 && movieHeader.compressionWord2 != 0) {
      Print(film::PlayerMessage(film::Reason::kOtherCompression, film::kNoFile, "").c_str());
      return kExitError;
    }
    // A missing settings file leaves the defaults.
    ReadSettings(SettingsPath().c_str(), keyMap);
  }

  for (int i = 1; i < argc; ++i) {
    if (!IsOption(argv[i])) continue;
    int exitCode = ApplyOption(argv[i], movieName);
    if (exitCode != kGoOn) return exitCode;
  }
  // A film that the player cannot show in the chosen mode, or whose frames do
  // not fit its buffers, is refused before any hardware is touched.
  if (!movieName.empty() && CheckPlayableFilm() != 0) return kExitError;

  if (DetectAccelerator() == NoAccel) {
    Print(kNoAccelerator);
    return kExitError;
  }
  uint16_t soundBoard = 0;
  if (playerOptions.pcmEnabled != 0) {
    soundBoard = DetectSoundBoard();
    if (soundBoard == 255) {
      Print(kNoSoundBoard);
      return kExitError;
    }
  }
  if (movieName.empty()) {
    Print(kNoMovie);
    return kExitError;
  }

  // Nothing from here on can refuse the run.
  SetUpSound(soundBoard, movieHeader.audioFormat);
  SetDisplayMode();
  SetDisplayMode();
  ClearScreen();
  PlayMovie(movieName.c_str(), keyMap);
  RestoreDisplay();
  ShutDownSound();
  return kExitOk;
}

}  // namespace kinema
