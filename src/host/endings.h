// The ways a run of the player ends from outside the program: a signal, the
// window closed, the display lost, a host output that cannot be written. Each
// leads the program out through its own quit path (the host drops the window
// and the sound device and the keyboard holds ESC), so the WAV, the trace and
// the captures are whole at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "base/error.h"

#include "machine/machine.h"

namespace kinema::host {

// The exit code after a host output could not be written (a full disk).
constexpr int kOutputFailedExitCode = 4;

// From now on INT, TERM, HUP and QUIT are noted instead of ending the process
// (SDL is told to leave them alone). A second such signal ends it at once.
// XFSZ is ignored: a write over the file-size limit fails like one on a full
// disk, and the run ends with kOutputFailedExitCode, its outputs whole.
void CatchEndingSignals();
// The first ending signal that came, or 0.
int PendingSignal();

// What led the program out from outside, the first of them.
enum class Ending { None, WindowClosed, DisplayLost, Signal, OutputFailed };

// The endings of one run, as the host notes them.
class EndingWatch {
 public:
  // A program that has not ended this long after it was led out is stopped.
  static constexpr int64_t kGraceNs = 3'000'000'000;

  Ending ending() const { return ending_; }
  // The signal that ended the run, or 0.
  int signal() const { return signal_; }
  // The program is being led out: from then on it ends through its quit path.
  bool closed() const { return closed_; }
  bool outputFailed() const { return outputFailure_.has_value(); }
  // The first output that could not be written, or nothing.
  const std::optional<Error>& outputFailure() const { return outputFailure_; }

  // A signal that came and was not noted yet: noted, and true.
  bool TakeSignal();
  // An output could not be written (and has said so); the first one counts.
  void NoteOutputFailed(Error failure) {
    if (!outputFailure_) outputFailure_ = std::move(failure);
  }
  // Notes `why` (the first ending counts); true only the first time the
  // program is to be led out.
  bool LeadOut(Ending why);
  // A wait while the program is led out returns at once (kNever: at the
  // machine's time); past the grace the program is stopped.
  uint64_t WaitAfterClose(const machine::Machine& machine, uint64_t target) const;

 private:
  Ending ending_ = Ending::None;
  int signal_ = 0;
  std::optional<Error> outputFailure_;
  bool closed_ = false;
  int64_t closedAt_ = 0;
};

}  // namespace kinema::host
