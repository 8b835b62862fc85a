// What the web host asks of the page (src/web/page/kinema-page.js), as plain C
// calls into the page's script; each is one call of the page's `host` object.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinema::web {

// The player's console text, Shift-JIS bytes.
void PageConsole(const char* bytes, size_t count);
// The screen, `width` x `height` RGBA pixels.
void PageScreen(const uint8_t* rgba, int width, int height);
// Interleaved stereo samples at the board's rate in millihertz.
void PageSound(const int16_t* samples, size_t count, uint32_t rateMilliHz);
// Seconds of sound handed over that the page's sound has yet to play; a
// negative value while it does not play (no sound yet, or the person has not
// allowed it).
double PageSoundQueued();
// Seconds of sound handed over that the speaker has yet to play: the queue
// and the way out to the speaker (the AudioContext's output timestamp); a
// negative value while nothing plays.
double PageSoundUnheard();
// The next key the person pressed: its KeyboardEvent.code into `code` (at
// most `size` bytes with the ending zero) and its modifiers (KeyModifier
// bits, and kKeyRepeated for a held key's repeat) returned; -1 when no key
// waits.
int PageTakeKey(char* code, int size);
constexpr int kKeyRepeated = 0x100;
// A key that the front end keeps (HostAction): full screen, a PNG of the
// screen, the overlay.
void PageHostAction(int action);
// True once the person left the page or chose another film.
bool PageLeft();
// The player's status for the title and the overlay, as the window says it
// (StatusText), with how to go on (NextStepHint, "" in play) and the time
// bar's places: the frame shown and the count, the A and B points (0: not
// set) and whether A-B repeat is on; `personsChange`: a change a person
// made, which shows the overlay for a while.
struct PageBar {
  int frame = 0, frameCount = 0, pointA = 0, pointB = 0;
  bool abRepeat = false;
};
void PageStatus(const char* text, const char* hint, const PageBar& bar, bool personsChange);
// Why the player did not play the film, in English, for the page to show
// where the picture was.
void PageRefused(const char* why);
// Yields to the browser for `ms` milliseconds.
void PageSleep(int ms);

}  // namespace kinema::web
