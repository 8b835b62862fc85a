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
