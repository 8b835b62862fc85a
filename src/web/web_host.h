// The host in a web page: a sibling of the headless and window hosts over the
// same machine::Host interface, for the player compiled to WebAssembly.
//
// The page (src/web/page/) owns the canvas, WebAudio and the keyboard; this
// host talks to it through the calls in page_calls.h:
// - the emulated screen goes to the canvas as it is, pixel for pixel, when
//   the sound of the same moment reaches the speaker (host::ScreenQueue, as in
//   the window), or at once while no sound plays;
// - the FIFO's samples go to the page's sound, and while that plays, virtual
//   time follows the sound actually played (the window's pace, Pacing);
// - the page's keys come as USB HID usages through the shared key table;
// - the player's console text goes to the page as its Shift-JIS bytes;
// - the player's status goes to the page for its title and overlay, which it
//   draws over the canvas, never into the emulated screen.
// A person who leaves the page or chooses another film leads the player out
// through its quit path: the keyboard holds ESC.
//
// The host waits only inside WaitUntil, where it yields to the browser
// (emscripten_sleep under Asyncify): the player's loop runs unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/player/playback_status.h"
#include "film/fifo_samples.h"
#include "host/film_end_note.h"
#include "host/pacing.h"
#include "host/screen_queue.h"
#include "machine/machine.h"

namespace kinema::web {

class WebHost final : public machine::Host, private PlaybackStatusObserver {
 public:
  WebHost();
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // The film this run plays, as the page names it: a film cut short is said
  // on the page's console where it ends, as the native hosts say it.
  void NameFilm(std::string name) { filmEnd_.NameFilm(std::move(name)); }

  void ConsoleOut(const char* bytes, size_t count) override;
  uint64_t WaitUntil(machine::Machine& machine, uint64_t target) override;
  void AfterIdle(machine::Machine& machine) override;
  void PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) override;
  bool MayBringKeys() const override { return !left_; }

 private:
  void PlaybackStatusChanged(const PlaybackStatus& status) override;
  // Takes the screen when it changed, and shows the one that is due.
  void Refresh(machine::Machine& machine);
  // Puts the screen whose sound the speaker has reached on the canvas.
  void ShowDue();
  // The player's last status for the title and the overlay, with the frame shown.
  void ShowStatus(bool personsChange);
  // Presses the keys the page has taken; true when one went to the keyboard.
  bool TakeKeys(machine::Machine& machine);
  // The person left, or chose another film: the player is led out.
  void CheckLeft(machine::Machine& machine);

  host::Pacing pacing_;
  film::FifoSamples fifo_;
  std::vector<int16_t> samples_;
  std::vector<uint8_t> rgba_;
  machine::ScreenImage screen_;  // read again at each change, in the same memory
  host::ScreenQueue queue_;
  uint32_t rateMilliHz_ = 0;  // of the sound handed last
  std::optional<PlaybackStatus> status_;
  host::FilmEndNote filmEnd_;
  bool soundRunning_ = false;
  bool left_ = false;
  int64_t leftAt_ = 0;
};

}  // namespace kinema::web
