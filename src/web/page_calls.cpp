/*
 * Carries the player's calls across to the page's JavaScript. Each EM_JS body runs as script
 * beside the WebAssembly heap, and the thin functions after them give the host plain C++ types.
 * Pointers reach the script as byte offsets into that heap, so a body turns them into a string, a
 * copy or a view before it calls Module.host.
 */
#include "web/page_calls.h"

#include <emscripten.h>

// The page's script sets Module.host before the player starts (kinema-page.js).
// clang-format off
EM_JS(void, kinema_page_console, (const char* bytes, size_t count), {
  Module.host.console(HEAPU8.slice(bytes, bytes + count));
});
// The pixels are a view of the heap, not a copy: the caller reuses its buffer for the next screen,
// so the page has to draw or copy them before this call returns.
EM_JS(void, kinema_page_screen, (const uint8_t* rgba, int width, int height), {
  Module.host.screen(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
});
// HEAP16 counts 16-bit elements while the pointer counts bytes, hence the shift: address 4096 is
// index 2048. The slice is a copy that outlives the caller's buffer. >>> 0 makes the rate unsigned
// again.
EM_JS(void, kinema_page_sound, (const int16_t* samples, size_t count, uint32_t rateMilliHz), {
  Module.host.sound(HEAP16.slice(samples >> 1, (samples >> 1) + count), rateMilliHz >>> 0);
});
EM_JS(double, kinema_page_sound_queued, (void), { return Module.host.soundQueued(); });
EM_JS(double, kinema_page_sound_unheard, (void), { return Module.host.soundUnheard(); });
// With no key waiting, `code` keeps its old bytes, so the caller must test for -1 before reading
// it.
EM_JS(int, kinema_page_take_key, (char* code, int size), {
  const key = Module.host.takeKey();
  if (!key) return -1;
  stringToUTF8(key.code, code, size);
  return key.modifiers;
});
EM_JS(void, kinema_page_host_action, (int action), { Module.host.hostAction(action); });
EM_JS(int, kinema_page_left, (void), { return Module.host.left() ? 1 : 0; });
EM_JS(void, kinema_page_status, (const char* text, const char* hint, int frame, int frameCount, int pointA,
                                 int pointB, int abRepeat, int personsChange), {
  Module.host.status(UTF8ToString(text), UTF8ToString(hint),
                     { frame, frameCount, pointA, pointB, abRepeat: !!abRepeat }, !!personsChange);
});
EM_JS(void, kinema_page_refused, (const char* why), { Module.host.refused(UTF8ToString(why)); });
// clang-format on

namespace kinema::web {

void PageConsole(const char* bytes, size_t count) { kinema_page_console(bytes, count); }
void PageScreen(const uint8_t* rgba, int width, int height) { kinema_page_screen(rgba, width, height); }
void PageSound(const int16_t* samples, size_t count, uint32_t rateMilliHz) {
  kinema_page_sound(samples, count, rateMilliHz);
}
double PageSoundQueued() { return kinema_page_sound_queued(); }
double PageSoundUnheard() { return kinema_page_sound_unheard(); }
int PageTakeKey(char* code, int size) { return kinema_page_take_key(code, size); }
void PageHostAction(int action) { kinema_page_host_action(action); }
bool PageLeft() { return kinema_page_left() != 0; }
void PageStatus(const char* text, const char* hint, const PageBar& bar, bool personsChange) {
  kinema_page_status(text, hint, bar.frame, bar.frameCount, bar.pointA, bar.pointB, bar.abRepeat ? 1 : 0,
                     personsChange ? 1 : 0);
}
void PageRefused(const char* why) { kinema_page_refused(why); }
// A negative `ms` would turn into a huge unsigned wait; callers keep it at 0 or above.
void PageSleep(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

}  // namespace kinema::web
