/*
 * Connects the emulated machine's host calls to the window, the screen queue and the shared host
 * parts. Sound goes through PlaySound to the queue and the sink; a changed screen goes through
 * Refresh, either straight to the window or into the queue, from which ShowDue takes it once its
 * sound is heard. Events enter through Pump, and a closed window or a lost display goes on to
 * LeadOut. Open comes before the run and Finish after it.
 */
#include "host/window_host.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "dos/app/entry.h"
#include "host/display_watch.h"
#include "host/sdl_audio.h"
#include "machine/keyboard_bios.h"

namespace kinema::host {

namespace {
bool Set(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as not set.
  return value != nullptr && *value != '\0';
}
}  // namespace

bool DisplayReachable() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // SDL counts the starts of a subsystem, so this gives back just the probe's own start.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::string FilmArgument(int argc, const char* const* argv) {
  std::string film;
  for (int i = 1; i < argc; ++i) {
    if (!IsOption(argv[i])) film = argv[i];  // the last one names the film, as the player has it
  }
  return film;
}

std::string WindowTitle(int argc, const char* const* argv) {
  std::string film = FilmArgument(argc, argv);
  // Either separator counts: FILMS\A.VPK and films/A.VPK both give "KINEMA - A.VPK"; a name that
  // ends in a slash leaves nothing and gives plain "KINEMA".
  auto slash = film.find_last_of("/\\");
  if (slash != std::string::npos) film = film.substr(slash + 1);
  return film.empty() ? "KINEMA" : "KINEMA - " + film;
}

WindowHost::WindowHost(const HostSettings& settings, std::string title)
    : parts_(settings), window_(std::move(title), settings.overlay), timing_(settings.screenTiming) {
  WatchPlaybackStatus(this);
}

WindowHost::~WindowHost() {
  // Another observer may have registered since; its registration must stay.
  if (PlaybackStatusWatcher() == this) WatchPlaybackStatus(nullptr);
}

Status WindowHost::Open() { return window_.Open(); }

Status WindowHost::Finish() {
  // The last screen is on the window while the sound plays out.
  if (const ScreenQueue::Screen* last = queue_.Due(std::nullopt); last != nullptr && window_.window() != nullptr) {
    Put(last->image);
  }
  Status sound = parts_.FinishSound();
  window_.Drop(false);
  sound = parts_.Report(std::move(sound));
  if (parts_.endings.ending() == Ending::DisplayLost) {
    // The video part would talk to the display that is gone.
    if (parts_.sound->device() != nullptr) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    SDL_Quit();
  }
  return sound;
}

void WindowHost::CheckEndings(machine::Machine& machine) {
  parts_.CheckSignal(machine);
  if (window_.open() && DisplayLost()) {
    std::fprintf(stderr, "kinema: the connection to the display was lost; ending as if the window were closed\n");
    LeadOut(machine, Ending::DisplayLost);
  }
  parts_.CheckOutputs(machine);
}

void WindowHost::PlaybackStatusChanged(const PlaybackStatus& status) {
  parts_.SeeStatus(status);
  // Stored before ShowStatus is called, which dereferences status_ without a test.
  status_ = status;
  queue_.SeeStatus(status, FifoLevel(machine::CurrentMachine()));
  ShowStatus();
}

void WindowHost::ShowStatus() {
  window_.SetStatus(timing_ == ScreenTiming::Sound ? queue_.ShownStatus(*status_) : *status_);
}

void WindowHost::PlaySound(const uint8_t* bytes, size_t count, uint32_t rateMilliHz, uint8_t attenuation) {
  queue_.SoundHanded(count);
  parts_.sound->Play(bytes, count, rateMilliHz, attenuation);
}

bool WindowHost::Pump(machine::Machine& machine) {
  WindowInput input;
  if (!window_.ReadEvents(machine.keyboard(), input)) return false;
  if (DisplayLost()) {
    CheckEndings(machine);
    return false;
  }
  if (input.closed) {
    LeadOut(machine, Ending::WindowClosed);
    return input.keyCame;
  }
  // Only the first step counts until StartFilm sets filmStep_ back to 0: after one Alt+Right, a
  // second one read later finds 1 here and is passed by.
  if (input.filmStep != 0 && filmStep_ == 0) {
    // The film ends through the player's quit path; the host plays the next.
    filmStep_ = input.filmStep;
    machine.keyboard().PersonLeft();
    input.keyCame = true;  // the ESC that waits now ends the machine's wait
  }
  window_.Answer(input);
  return input.keyCame;
}

void WindowHost::LeadOut(machine::Machine& machine, Ending why) {
  window_.Drop(why == Ending::DisplayLost);
  parts_.LeadOut(machine, why);
}

void WindowHost::Put(const machine::ScreenImage& image) {
  // The pointer is not tested here: Finish, Refresh and ShowDue rule out null before they come
  // this way.
  window_.window()->Show(image);
  if (shownWatch_) shownWatch_(image);
}

void WindowHost::Show(machine::Machine& machine, const machine::ScreenImage& image) {
  Put(image);
  if (DisplayLost()) CheckEndings(machine);
}

void WindowHost::Refresh(machine::Machine& machine) {
  SdlWindow* window = window_.window();
  if (window == nullptr) return parts_.Capture(machine);
  if (machine.TakeScreenChanged()) {
    machine.Screen(screen_);
    if (timing_ == ScreenTiming::Draw) {
      Show(machine, screen_);
      // A copy is given away, so screen_ keeps its memory for the next refresh.
      if (parts_.capture.on()) parts_.capture.Capture(machine::ScreenImage(screen_));
      return;
    }
    // A capture is of the screen as drawn, whenever it is shown; it is written
    // after the window shows what is due, as with draw.
    std::optional<machine::ScreenImage> drawn;
    if (parts_.capture.on()) drawn = screen_;
    queue_.Present(screen_, FifoLevel(&machine));
    ShowDue(machine);
    if (drawn) parts_.capture.Capture(std::move(*drawn));
    return;
  }
  // Even with nothing newly drawn, the sound has moved on and a queued screen may have come due.
  ShowDue(machine);
}

void WindowHost::ShowDue(machine::Machine& machine) {
  if (timing_ == ScreenTiming::Draw || window_.window() == nullptr) return;
  const ScreenQueue::Screen* due = queue_.Due(parts_.sound->UnplayedBytes());
  if (due == nullptr) return;
  Show(machine, due->image);
  // Show may have led the program out over a lost display, so the window is tested again. The
  // status comes after the image because its frame is that of the screen now shown.
  if (status_ && window_.open()) ShowStatus();
}

void WindowHost::AfterIdle(machine::Machine& machine) {
  CheckEndings(machine);
  // Once an ending has come, idles no longer draw or read events.
  if (parts_.endings.closed()) return;
  Refresh(machine);
  if (window_.PumpDue()) Pump(machine);
}

bool WindowHost::LookAtEvents(machine::Machine& machine) { return window_.TakeEventsDue() && Pump(machine); }

uint64_t WindowHost::WaitUntil(machine::Machine& machine, uint64_t target) {
  return parts_.WaitUntil(machine, target, *this);
}

}  // namespace kinema::host
