// The program-wide settings record, the key map and number reading.
#pragma once

#include <cstdint>

namespace kinema {

// Every setting that the other parts of the player read. The values here are
// those at program start; a named film resets six of them (SetPerFilmOptions).
struct PlayerOptions {
  uint16_t startFrame = 0;   // frame at which playback begins
  uint16_t skipPoster = 0;   // 0: show the poster and wait for a key; 255: play at once
  uint16_t displayMode = 0;  // 0: 640 x 400, 1: 640 x 480
  uint16_t pcmEnabled = 1;   // 1: sound through the 86 board; 0: silent, paced by the 1 ms tick
  int16_t volume = 15;       // 0..15
  int8_t rewindStep = 5;     // frames back per press of the rewind key
  int8_t forwardStep = 1;    // frames forward per press of the fast-forward key
  uint16_t repeatOff = 0;    // 255: play once; 0: start again at the end
  int16_t pointA = 0;        // A point; 0 = not set
  int16_t pointB = 0;        // B point; 0 = not set
  int16_t abRepeat = 0;      // -1: A-B repeat off, 1: on
  uint16_t bltOff = 0;       // 0: use the BitBlt engine; 255: do not
  uint16_t zoom = 0;         // 1, 2 or 3
  uint16_t lineSkipOff = 0;  // 255: write every line when enlarged; 0: skip lines
  uint16_t aspectOff = 0;    // 255: no aspect correction; 0: widen by 1.25
};

extern PlayerOptions playerOptions;

// The options a named film starts with, before the settings file and the
// command line: played once, A-B off, BitBlt on, zoom 1, every line, no
// aspect correction.
void SetPerFilmOptions(PlayerOptions& options);

// The scan codes of the ten configurable playback actions, in slot order.
struct KeyMap {
  uint16_t fastForward = 0x43;     // slot 0: keypad 8
  uint16_t rewind = 0x3B;          // slot 1: cursor left
  uint16_t pause = 0x34;           // slot 2: space bar
  uint16_t setPointA = 0x4E;       // slot 3: keypad 0
  uint16_t setPointB = 0x4F;       // slot 4: keypad comma
  uint16_t toggleAbRepeat = 0x50;  // slot 5: keypad full stop
  uint16_t zoomIn = 0x3A;          // slot 6: cursor up
  uint16_t zoomOut = 0x3D;         // slot 7: cursor down
  uint16_t volumeUp = 0x36;        // slot 8: ROLL UP
  uint16_t volumeDown = 0x37;      // slot 9: ROLL DOWN

  static constexpr int kSlotCount = 10;
  uint16_t& Slot(int slot) { return (&fastForward)[slot]; }
  uint16_t Slot(int slot) const { return (&fastForward)[slot]; }
};

extern KeyMap keyMap;

// Decimal number reading for option and settings values: leading blanks, an
// optional sign, digits up to the first non-digit; no digits give 0. Only the
// low 16 bits of the result count.
uint16_t ParseNumber(const char* text);

}  // namespace kinema
