#include "host/endings.h"

#include <SDL.h>
#include <signal.h>

#include <initializer_list>

namespace kinema::host {

namespace {
volatile sig_atomic_t pendingSignal = 0;

void NoteSignal(int signal) {
  if (pendingSignal == 0) pendingSignal = signal;
}
}  // namespace

void CatchEndingSignals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // The handler stays for one signal: a second one, when the program does not
  // end, ends the process the default way.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

int PendingSignal() { return pendingSignal; }

}  // namespace kinema::host
