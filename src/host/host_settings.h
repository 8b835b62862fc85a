// The host settings: everything about the host comes from
// the environment, so that no host setting collides with a player option.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "host/console.h"
#include "host/playback_view.h"
#include "machine/machine_config.h"

namespace kinema::host {

enum class VideoOutput { Window, None };
enum class AudioOutput { Device, None, Wav };
// When a window shows a screen the machine drew (KINEMA_SYNC): once the sound
// of the same moment reaches the speaker, or at once, as it is drawn.
enum class ScreenTiming { Sound, Draw };
// Where the player was started (KINEMA_FROM): from a terminal, or by the
// desktop (its entry, a file manager), where nobody reads standard error.
enum class StartedFrom { Terminal, Desktop };
// How a film is shown (KINEMA_VIEW): with the options as given, or in the
// largest view that shows it (film::BestView) before the options given.
enum class ViewChoice { AsGiven, Best };

struct ScriptedKey {
  uint64_t timeNs = 0;
  uint8_t scanCode = 0;
};

struct HostSettings {
  VideoOutput video = VideoOutput::None;
  AudioOutput audio = AudioOutput::None;
  std::string wavPath;
  std::vector<ScriptedKey> keys;
  std::string captureDir;
  std::string tracePath;
  machine::MachineConfig machine;
  ConsoleMode console = ConsoleMode::Auto;
  std::string settingsPath;
  OverlayMode overlay = OverlayMode::Auto;  // KINEMA_OVERLAY: auto, on, off
  ScreenTiming screenTiming = ScreenTiming::Sound;  // KINEMA_SYNC: sound, draw
  // KINEMA_FROM: terminal, desktop (also --desktop on the command line, set
  // before the environment is read). From the desktop a film known by its
  // content is handed to the player under its kind's extension, and a
  // refusal is shown in a message box as well.
  StartedFrom startedFrom = StartedFrom::Terminal;
  ViewChoice view = ViewChoice::AsGiven;  // KINEMA_VIEW: given, best (default best from the desktop)
};

// Reads KINEMA_* through `getenv`. `displayReachable` says whether a window
// could be opened (the defaults of video, audio and clock follow from it).
// The first bad value is a usage error that says which.
Status ReadHostSettings(HostSettings& settings, bool displayReachable, const char* (*getenv)(const char*));

// "1500ms:ESC 2s:0x43 ..." into keys in rising time; a usage error says which
// word is wrong.
Status ParseKeyScript(const std::string& text, std::vector<ScriptedKey>& keys);

// The scan code of a key name of the key script (ESC, RETURN, KP5, ...).
std::optional<uint8_t> ScanCodeOfKeyName(const std::string& name);

}  // namespace kinema::host
