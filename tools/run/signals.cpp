#include "run/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "files/temporary_files.h"

namespace kinema::tools {

namespace {

volatile std::sig_atomic_t signalNumber = 0;
std::string timeMessage;  // set before the alarm is, read only after it rings
int wakePipe[2] = {-1, -1};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void OnSignal(int number) {
  const int saved = errno;
  if (signalNumber == 0) signalNumber = number;
  const char byte = 1;
  if (write(wakePipe[1], &byte, 1) < 0) {
    // Nothing more can be done inside a signal handler.
  }
  errno = saved;
}

// Waits for a signal, removes what the run created and ends the run. The
// registry stays locked, so that nothing new is registered after it.
void Watch() {
  char byte = 0;
  while (read(wakePipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  if (signalNumber == SIGALRM) {
    RemoveAllRegisteredForGood();
    if (write(STDERR_FILENO, timeMessage.data(), timeMessage.size()) < 0) {
      // Standard error is gone: the exit code still tells.
    }
    _exit(1);
  }
  RemoveAllRegisteredForGood();
  _exit(128 + signalNumber);
}

// A run that ends by returning from main: remove what is left; after a
// signal, let the watcher end it with the signal's code.
void AtExit() {
  if (signalNumber != 0) {
    for (;;) pause();
  }
  RemoveAllRegistered();
}

}  // namespace

void CatchInterrupts() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(wakePipe, O_CLOEXEC) != 0) return;
  std::thread(Watch).detach();
  std::atexit(AtExit);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kEndingSignals) sigaction(number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

void EndAfter(unsigned seconds, std::string message) {
  timeMessage = std::move(message);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &action, nullptr);
  alarm(seconds);
}

void RemoveRunOutputsAndExit(int code) {
  RemoveAllRegisteredForGood();
  _exit(code);
}

bool Interrupted() { return signalNumber != 0; }
int InterruptSignal() { return signalNumber; }

}  // namespace kinema::tools
