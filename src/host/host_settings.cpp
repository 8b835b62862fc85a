/*
 * Turns the KINEMA_* environment variables into a HostSettings. ReadHostSettings works from top to
 * bottom, and later defaults lean on earlier results: the video choice sets those of audio and
 * clock, and where the player was started sets that of the view, so the blocks cannot be reordered
 * freely. It writes into the caller's struct as it goes, so after a usage error the fields read
 * before the bad value are already changed. ParseKeyScript takes each word of the key script apart
 * with ParseTime and ScanCodeOfKeyName.
 */
#include "host/host_settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

namespace kinema::host {

namespace {

struct KeyName {
  const char* name;
  uint8_t scanCode;
};

// Names match exactly, capitals included. A key without a name here, such as a letter, can still
// be given by its scan code in hex.
constexpr KeyName kKeyNames[] = {
    {"ESC", 0x00},    {"RETURN", 0x1C}, {"SPACE", 0x34},    {"UP", 0x3A},     {"DOWN", 0x3D},
    {"LEFT", 0x3B},   {"RIGHT", 0x3C},  {"ROLLUP", 0x36},   {"ROLLDOWN", 0x37}, {"KP0", 0x4E},
    {"KP1", 0x4A},    {"KP2", 0x4B},    {"KP3", 0x4C},      {"KP4", 0x46},    {"KP5", 0x47},
    {"KP6", 0x48},    {"KP7", 0x42},    {"KP8", 0x43},      {"KP9", 0x44},    {"KPCOMMA", 0x4F},
    {"KPDOT", 0x50},
};

// "1500ms" or "1.5s" (also "2s", "0ms") into nanoseconds.
std::optional<uint64_t> ParseTime(const std::string& text) {
  double scale;
  std::string number;
  // "ms" is tested first because such a text ends in 's' as well: "1500ms" gives 1500 * 1e6 =
  // 1,500,000,000 ns, the same as "1.5s" with 1e9. A bare "ms" falls to the second test and leaves
  // "m", which the digit check refuses.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
    scale = 1e6;
    number = text.substr(0, text.size() - 2);
  } else if (text.size() > 1 && text.back() == 's') {
    scale = 1e9;
    number = text.substr(0, text.size() - 1);
  } else {
    return std::nullopt;
  }
  // strtod alone would also take signs, exponents, "inf" and "nan".
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(number.c_str(), &end);
  // A lone "." converts nothing and "1.2.3" stops at the second dot, so both are refused. The
  // limit counts in the unit given; even in seconds it makes 1e16 ns, which fits in 64 bits.
  if (end == number.c_str() || *end != '\0' || value < 0 || value > 1e7) return std::nullopt;
  return static_cast<uint64_t>(value * scale + 0.5);
}

}  // namespace

std::optional<uint8_t> ScanCodeOfKeyName(const std::string& name) {
  for (const KeyName& key : kKeyNames) {
    if (name == key.name) return key.scanCode;
  }
  // "0x43" gives 0x43, while "0x100" exceeds a byte and is refused. No key is an empty result and
  // not 0, since 0x00 is ESC.
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    char* end = nullptr;
    long value = std::strtol(name.c_str() + 2, &end, 16);
    if (*end == '\0' && end != name.c_str() + 2 && value >= 0 && value <= 0xFF) return static_cast<uint8_t>(value);
  }
  return std::nullopt;
}

// An empty text is no error and adds no key. Keys are appended to what `keys` holds, and those
// ahead of a bad word stay in it.
Status ParseKeyScript(const std::string& text, std::vector<ScriptedKey>& keys) {
  std::istringstream words(text);
  std::string word;
  uint64_t last = 0;
  while (words >> word) {
    auto colon = word.find(':');
    if (colon == std::string::npos) return Error::Usage("KINEMA_KEYS: '" + word + "' is not TIME:KEY");
    auto time = ParseTime(word.substr(0, colon));
    if (!time) return Error::Usage("KINEMA_KEYS: '" + word + "' has no time such as 1500ms or 1.5s");
    auto scan = ScanCodeOfKeyName(word.substr(colon + 1));
    if (!scan) return Error::Usage("KINEMA_KEYS: '" + word + "' names no key (ESC, RETURN, SPACE, UP, ..., KP0-KP9, or 0x43)");
    // Equal times pass, so "1s:UP 1000ms:DOWN" is taken; only a step back is refused.
    if (*time < last) return Error::Usage("KINEMA_KEYS: '" + word + "' comes before the key ahead of it; times must rise");
    last = *time;
    keys.push_back({*time, *scan});
  }
  return {};
}

Status ReadHostSettings(HostSettings& settings, bool displayReachable, const char* (*getenv)(const char*)) {
  // An unset variable and an empty one read alike, so both pick the default.
  auto env = [&](const char* name) -> std::string {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
  };

  std::string video = env("KINEMA_VIDEO");
  if (video.empty()) settings.video = displayReachable ? VideoOutput::Window : VideoOutput::None;
  else if (video == "window") settings.video = VideoOutput::Window;
  else if (video == "none") settings.video = VideoOutput::None;
  else return Error::Usage("KINEMA_VIDEO=" + video + " is not allowed (window or none)");
  bool window = settings.video == VideoOutput::Window;

  std::string audio = env("KINEMA_AUDIO");
  if (audio.empty()) settings.audio = window ? AudioOutput::Device : AudioOutput::None;
  else if (audio == "device") settings.audio = AudioOutput::Device;
  else if (audio == "none") settings.audio = AudioOutput::None;
  else if (audio.rfind("wav:", 0) == 0 && audio.size() > 4) {
    // The length test above leaves a bare "wav:" to the refusal, so the path here has at least one
    // character.
    settings.audio = AudioOutput::Wav;
    settings.wavPath = audio.substr(4);
  } else {
    return Error::Usage("KINEMA_AUDIO=" + audio + " is not allowed (device, none or wav:PATH)");
  }

  std::string clock = env("KINEMA_CLOCK");
  if (clock.empty()) settings.machine.clock = window ? machine::ClockMode::Realtime : machine::ClockMode::Fast;
  else if (clock == "realtime") settings.machine.clock = machine::ClockMode::Realtime;
  else if (clock == "fast") settings.machine.clock = machine::ClockMode::Fast;
  else return Error::Usage("KINEMA_CLOCK=" + clock + " is not allowed (realtime or fast)");

  KINEMA_TRY(ParseKeyScript(env("KINEMA_KEYS"), settings.keys));
  KINEMA_TRY(machine::ParseMachineSpec(env("KINEMA_MACHINE"), settings.machine));
  std::string console = env("KINEMA_CONSOLE");
  if (!ParseConsoleMode(console, settings.console)) {
    return Error::Usage("KINEMA_CONSOLE=" + console + " is not allowed (utf8, sjis or auto)");
  }
  std::string overlay = env("KINEMA_OVERLAY");
  if (overlay.empty() || overlay == "auto") settings.overlay = OverlayMode::Auto;
  else if (overlay == "on") settings.overlay = OverlayMode::Shown;
  else if (overlay == "off") settings.overlay = OverlayMode::Hidden;
  else return Error::Usage("KINEMA_OVERLAY=" + overlay + " is not allowed (auto, on or off)");
  std::string sync = env("KINEMA_SYNC");
  if (sync.empty() || sync == "sound") settings.screenTiming = ScreenTiming::Sound;
  else if (sync == "draw") settings.screenTiming = ScreenTiming::Draw;
  else return Error::Usage("KINEMA_SYNC=" + sync + " is not allowed (sound or draw)");
  std::string from = env("KINEMA_FROM");
  // With no value, startedFrom keeps what the caller set before the call; a value replaces it. The
  // view's default below needs the outcome.
  if (from.empty()) {
    // as the command line says (--desktop), else a terminal
  } else if (from == "terminal") settings.startedFrom = StartedFrom::Terminal;
  else if (from == "desktop") settings.startedFrom = StartedFrom::Desktop;
  else return Error::Usage("KINEMA_FROM=" + from + " is not allowed (terminal or desktop)");
  const bool desktop = settings.startedFrom == StartedFrom::Desktop;
  std::string view = env("KINEMA_VIEW");
  if (view.empty()) settings.view = desktop ? ViewChoice::Best : ViewChoice::AsGiven;
  else if (view == "given") settings.view = ViewChoice::AsGiven;
  else if (view == "best") settings.view = ViewChoice::Best;
  else return Error::Usage("KINEMA_VIEW=" + view + " is not allowed (given or best)");
  settings.captureDir = env("KINEMA_CAPTURE");
  settings.tracePath = env("KINEMA_TRACE");
  settings.settingsPath = env("KINEMA_INI");
  struct stat st {};
  // A path that stat cannot reach passes, a missing file included. What exists must be a regular
  // file or a link to one, as stat follows links.
  if (!settings.settingsPath.empty() && stat(settings.settingsPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Error::Usage("KINEMA_INI=" + settings.settingsPath + " is not a regular file");
  }
  return {};
}

}  // namespace kinema::host
