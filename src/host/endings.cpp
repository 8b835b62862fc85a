/*
 * Notes what ends a run from outside and limits how long the program may take to leave. The signal
 * handler only stores a number, which TakeSignal picks up later in ordinary code. LeadOut starts
 * the clock that WaitAfterClose checks.
 */
#include "host/endings.h"

#include <SDL.h>
#include <signal.h>

#include <initializer_list>

#include "host/realtime_clock.h"

namespace kinema::host {

namespace {
volatile sig_atomic_t pendingSignal = 0;

void NoteSignal(int signal) {
  if (pendingSignal == 0) pendingSignal = signal;
}
}  // namespace

void CatchEndingSignals() {
  // Has to be set before SDL initialises, which is when it would install its own handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // The handler stays for one signal: a second one, when the program does not
  // end, ends the process the default way.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

int PendingSignal() { return pendingSignal; }

}  // namespace kinema::host

namespace kinema::host {

bool EndingWatch::TakeSignal() {
  int signal = PendingSignal();
  // pendingSignal is never cleared, so signal_ keeps one signal from being reported twice.
  if (signal == 0 || signal_ != 0) return false;
  signal_ = signal;
  return true;
}

bool EndingWatch::LeadOut(Ending why) {
  if (ending_ == Ending::None) ending_ = why;
  if (closed_) return false;
  closed_ = true;
  closedAt_ = WallNow();
  return true;
}

// Meaningful only after LeadOut, as closedAt_ is 0 until then.
uint64_t EndingWatch::WaitAfterClose(const machine::Machine& machine, uint64_t target) const {
  if (WallNow() - closedAt_ > kGraceNs) {
    throw machine::MachineHalt(ending_ == Ending::WindowClosed
                                   ? "kinema: the window was closed and the program did not end; stopping"
                                   : "kinema: the program did not end when it was told to; stopping",
                               0);
  }
  return target == machine::kNever ? machine.now() : target;
}

}  // namespace kinema::host
