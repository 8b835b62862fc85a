// KINEMA.INI: lines "name = value" whose names are Shift-JIS words, compared
// byte for byte.
#include "dos/app/settings.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "dos/system/keyboard.h"
#include "film/regular_file.h"

namespace kinema {

namespace {

uint8_t FoldCase(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

struct KeySetting {
  const char* name;
  int slot;
};

// The first two are listed in the opposite order to their slots.
const KeySetting kKeySettings[] = {
    {"\x8A\xAA\x96\xDF\x82\xB5", 1},                                  // 巻戻し
    {"\x91\x81\x91\x97\x82\xE8", 0},                                  // 早送り
    {"\x88\xEA\x8E\x9E\x92\xE2\x8E\x7E", 2},                          // 一時停止
    {"A\x83\x7C\x83\x43\x83\x93\x83\x67\x90\xDD\x92\xE8", 3},         // Aポイント設定
    {"B\x83\x7C\x83\x43\x83\x93\x83\x67\x90\xDD\x92\xE8", 4},         // Bポイント設定
    {"AB\x83\x8A\x83\x73\x81\x5B\x83\x67\x8A\x4A\x8E\x6E", 5},        // ABリピート開始
    {"\x8A\x67\x91\xE5", 6},                                          // 拡大
    {"\x8F\x6B\x8F\xAC", 7},                                          // 縮小
    {"\x89\xB9\x97\xCA\x8F\xE3\x8F\xB8", 8},                          // 音量上昇
    {"\x89\xB9\x97\xCA\x89\xBA\x8D\x7E", 9},                          // 音量下降
};

// Switches only turn a feature on: 0 is the "on" value of these flags.
struct SwitchSetting {
  const char* name;
  uint16_t PlayerOptions::*flag;
};

const SwitchSetting kSwitchSettings[] = {
    {"\x83\x41\x83\x58\x83\x79\x83\x4E\x83\x67\x94\xE4\x95\xE2\x90\xB3", &PlayerOptions::aspectOff},  // アスペクト比補正
    {"BitBlt", &PlayerOptions::bltOff},
    {"\x8A\xD4\x88\xF8\x82\xAB", &PlayerOptions::lineSkipOff},                                      // 間引き
    {"\x83\x8A\x83\x73\x81\x5B\x83\x67\x8D\xC4\x90\xB6", &PlayerOptions::repeatOff},                // リピート再生
    {"\x83\x4C\x81\x5B\x83\x45\x83\x46\x83\x43\x83\x67", &PlayerOptions::skipPoster},               // キーウェイト
};

void ApplyZoom(uint16_t value) { playerOptions.zoom = value == 4 ? 2 : value == 9 ? 3 : 1; }
void ApplyRewindStep(uint16_t value) {
  if (value != 0) playerOptions.rewindStep = static_cast<int8_t>(value & 0xFF);
}
void ApplyForwardStep(uint16_t value) {
  if (value != 0) playerOptions.forwardStep = static_cast<int8_t>(value & 0xFF);
}
void ApplyPcm(uint16_t value) {
  if (value <= 1) playerOptions.pcmEnabled = value;
}
void ApplyDisplayMode(uint16_t value) {
  if (value <= 1) playerOptions.displayMode = value;
}

struct NumberSetting {
  const char* name;
  void (*apply)(uint16_t value);
};

const NumberSetting kNumberSettings[] = {
    {"\x8A\x67\x91\xE5\x8D\xC4\x90\xB6", ApplyZoom},                                                  // 拡大再生
    {"\x8A\xAA\x82\xAB\x96\xDF\x82\xB5\x83\x74\x83\x8C\x81\x5B\x83\x80\x90\x94", ApplyRewindStep},   // 巻き戻しフレーム数
    {"\x91\x81\x91\x97\x82\xE8\x83\x74\x83\x8C\x81\x5B\x83\x80\x90\x94", ApplyForwardStep},          // 早送りフレーム数
    {"PCM\x89\xB9\x8C\xB9", ApplyPcm},                                                                // PCM音源
    {"\x83\x66\x83\x42\x83\x58\x83\x76\x83\x8C\x83\x43\x83\x82\x81\x5B\x83\x68", ApplyDisplayMode},  // ディスプレイモード
};

// The value of `line` for `name`, or false when the line is not that setting
// or has no value.
bool ValueFor(const char* line, const char* name, uint16_t& value) {
  if (SettingNameMatches(line, name) != 0) return false;
  char text[kSettingsLineBytes];
  const char* valueText = SettingValueText(line, text);
  if (valueText == nullptr) return false;
  value = ParseNumber(valueText);
  return true;
}

void ApplyLine(const char* line, KeyMap& keys) {
  uint16_t value = 0;
  // ESC and RETURN keep their fixed meanings in the playback loop.
  for (const KeySetting& setting : kKeySettings) {
    if (ValueFor(line, setting.name, value) && value != kEscKey && value != kReturnKey) keys.Slot(setting.slot) = value;
  }
  for (const SwitchSetting& setting : kSwitchSettings) {
    if (ValueFor(line, setting.name, value) && value != 0) playerOptions.*setting.flag = 0;
  }
  for (const NumberSetting& setting : kNumberSettings) {
    if (ValueFor(line, setting.name, value)) setting.apply(value);
  }
}

// The settings file as a DOS text stream gives it: a carriage return before a
// line feed is dropped, and Ctrl-Z ends the file.
struct SettingsText {
  std::FILE* file = nullptr;
  bool ended = false;
  size_t left = kSettingsFileBytes;  // a file that grows while it is read ends there
};

constexpr int kEndOfText = 0x1A;

// One piece of a line; false at the end of the file with nothing read.
bool ReadLinePiece(SettingsText& text, char (&line)[kSettingsLineBytes]) {
  size_t length = 0;
  while (!text.ended && length < kSettingsLineBytes - 1) {
    if (text.left == 0) {
      text.ended = true;
      break;
    }
    --text.left;
    int c = std::fgetc(text.file);
    if (c == '\r') {
      int next = std::fgetc(text.file);
      if (next == '\n') {
        c = next;
      } else if (next != EOF) {
        std::ungetc(next, text.file);
      }
    }
    if (c == EOF || c == kEndOfText) {
      text.ended = true;
      break;
    }
    line[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[length] = '\0';
  return length > 0;
}

}  // namespace

int ClassifySettingChar(uint8_t c) {
  if (c == '\t' || c == ' ') return kSettingSkip;
  if (c == ';') return kSettingEnd;
  return c;
}

uint16_t SettingNameMatches(const char* line, const char* name) {
  const auto* text = reinterpret_cast<const uint8_t*>(line);
  const auto* wanted = reinterpret_cast<const uint8_t*>(name);
  for (; *text != '\0' && *text != '\n'; ++text) {
    int c = ClassifySettingChar(*text);
    if (c == kSettingSkip) continue;
    if (c == kSettingEnd) return 255;
    if (c == '=') return *wanted == '\0' ? 0 : 255;
    if (*wanted == '\0' || FoldCase(static_cast<uint8_t>(c)) != FoldCase(*wanted)) return 255;
    ++wanted;
  }
  return 255;
}

const char* SettingValueText(const char* line, char* value) {
  const auto* text = reinterpret_cast<const uint8_t*>(line);
  while (*text != '\0' && *text != '=') ++text;
  if (*text == '\0') return nullptr;
  size_t length = 0;
  for (++text; *text != '\0' && *text != '\n' && length < kSettingsLineBytes - 1; ++text) {
    int c = ClassifySettingChar(*text);
    if (c == kSettingSkip) continue;
    if (c == kSettingEnd) return nullptr;
    value[length++] = static_cast<char>(c);
  }
  value[length] = '\0';
  return value;
}

bool SettingLineNamesASetting(const char* line) {
  uint16_t value = 0;
  for (const KeySetting& setting : kKeySettings) {
    if (ValueFor(line, setting.name, value)) return true;
  }
  for (const SwitchSetting& setting : kSwitchSettings) {
    if (ValueFor(line, setting.name, value)) return true;
  }
  for (const NumberSetting& setting : kNumberSettings) {
    if (ValueFor(line, setting.name, value)) return true;
  }
  return false;
}

uint16_t ReadSettings(const char* settingsPath, KeyMap& keys) {
  bool notRegular = false;
  std::FILE* file = film::OpenRegularFile(settingsPath, &notRegular);
  if (file == nullptr) {
    // A FIFO or a device would never end, a directory holds no lines: the
    // host says so and the program goes on without settings.
    if (notRegular) std::fprintf(stderr, "kinema: %s is not a regular file; its settings are ignored\n", settingsPath);
    return 255;
  }
  // However long it is, no more than a settings file's worth is read.
  struct stat st {};
  if (fstat(fileno(file), &st) == 0 && static_cast<uint64_t>(st.st_size) > kSettingsFileBytes) {
    std::fprintf(stderr, "kinema: %s is larger than a settings file can be (64 KB); its settings are ignored\n",
                 settingsPath);
    std::fclose(file);
    return 255;
  }
  SettingsText text{file};
  char line[kSettingsLineBytes];
  while (ReadLinePiece(text, line)) ApplyLine(line, keys);
  std::fclose(file);
  return 0;
}

}  // namespace kinema
